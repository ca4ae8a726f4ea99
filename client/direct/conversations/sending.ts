import { derivePublicKey, encryptDirectMessage } from '../../identity/crypto';
import type { RelayRequest } from '../../relay/protocol';
import type { MessageEntry, Protection } from '../messageEntry';
import { NO_OWN_KEY_ALERT, invalidKeyAlert } from '../trust/trustTexts';
import { type DirectContext, type DirectState, type DirectUpdate, selectedTrust } from './directState';

const isBlank = (text: string) => text.trim() === '';

const unchanged = (state: DirectState): DirectUpdate => ({ state, effects: [] });

const alerted = (state: DirectState, text: string): DirectUpdate => ({ state, effects: [{ kind: 'alert', text }] });

/** Sends the request, shows the text at once as an entry of the user's own and empties the composer. */
function deliver(
  state: DirectState,
  request: Extract<RelayRequest, { type: 'SEND_MSG' }>,
  text: string,
  protection: Protection,
  context: DirectContext,
): DirectUpdate {
  const now = context.nowMs();
  const echo: MessageEntry = {
    id: now,
    sender: context.username,
    recipient: request.recipient,
    content: text,
    timestamp: Math.floor(now / 1000),
    isMe: true,
    protection,
  };
  return {
    state: { ...state, messages: [...state.messages, echo], composerText: '' },
    effects: [{ kind: 'send', request }],
  };
}

function sealAndDeliver(
  state: DirectState,
  recipient: string,
  text: string,
  recipientKey: string,
  context: DirectContext,
): DirectUpdate {
  const { publicKey, secretKey } = context.readKeys();
  if (secretKey === null) return alerted(state, NO_OWN_KEY_ALERT);
  try {
    // The recipient opens the box with the sender's public key, so it travels with the box.
    const senderPublicKey = publicKey ?? derivePublicKey(secretKey);
    const { ciphertext, nonce } = encryptDirectMessage(text, recipientKey, secretKey);
    const seal = { nonce, senderPublicKey, recipientPublicKey: recipientKey };
    return deliver(state, { type: 'SEND_MSG', recipient, content: ciphertext, seal }, text, 'sealed', context);
  } catch (failure) {
    const { state: kept, effects } = alerted(state, invalidKeyAlert(recipient));
    return { state: kept, effects: [{ kind: 'error', line: ['Encryption failed:', failure] }, ...effects] };
  }
}

/**
 * Sends the composer's text to the selected recipient, sealed with their key; never plain while
 * they have one. Until their key has arrived, or while a changed key waits to be accepted, the
 * text is held in the composer and goes out once it may. A user without a key gets plain text,
 * but only once the conversation has said so. Whatever is not sent stays in the composer.
 */
export function sendComposed(state: DirectState, context: DirectContext): DirectUpdate {
  const { composerText: text, selectedRecipient: recipient } = state;
  if (isBlank(text) || recipient === null || isBlank(recipient)) return unchanged(state);
  const trust = selectedTrust(state);
  switch (trust.kind) {
    case 'waiting':
    case 'changed':
      return unchanged(state.sendHeld ? state : { ...state, sendHeld: true });
    case 'unencrypted':
      if (!trust.noticeShown) return unchanged(state);
      return deliver(state, { type: 'SEND_MSG', recipient, content: text }, text, 'plain', context);
    case 'invalid':
      return alerted(state, invalidKeyAlert(recipient));
    case 'sealed':
      return sealAndDeliver(state, recipient, text, trust.key, context);
  }
}
