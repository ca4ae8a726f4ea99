import { decryptDirectMessage } from '../../identity/crypto';
import type { DirectMessage, RelayMessageOf } from '../../relay/protocol';
import { type MessageEntry, senderName } from '../messageEntry';
import type { DirectContext, DirectEffect, DirectState, DirectUpdate } from './directState';

/** Shown, and alerted, in place of a pushed message that does not open. */
export const DECRYPTION_FAILED = '[Encrypted message - decryption failed]';

/**
 * A message pushed to the signed-in user: appended whichever conversation is open, and alerted
 * unless its sender is the user. The conversation list stays as it is until it is fetched again.
 */
export function receiveNewMessage(
  state: DirectState,
  message: RelayMessageOf<'NEW_MSG'>,
  context: DirectContext,
): DirectUpdate {
  const effects: DirectEffect[] = [];
  const { secretKey } = context.readKeys();
  let text = message.content;
  const { encrypted, nonce, senderPublicKey } = message;
  if (encrypted === true && nonce !== undefined && senderPublicKey !== undefined && secretKey !== null) {
    try {
      text = decryptDirectMessage(message.content, nonce, senderPublicKey, secretKey);
    } catch (failure) {
      effects.push({ kind: 'error', line: ['Failed to decrypt message:', failure] });
      text = DECRYPTION_FAILED;
    }
  }
  if (message.sender !== context.username) {
    effects.push({ kind: 'messageAlert', title: `New message from ${message.sender}`, body: text });
  }
  const entry: MessageEntry = {
    id: message.id,
    sender: message.sender,
    recipient: context.username,
    content: text,
    timestamp: message.timestamp,
    isMe: false,
  };
  return { state: { ...state, messages: [...state.messages, entry] }, effects };
}

/**
 * A conversation's history replaces every entry held, whichever conversation it belongs to. Own
 * messages open with the recipient's key: the box key is the same from either end.
 */
export function receiveHistory(
  state: DirectState,
  records: readonly DirectMessage[],
  context: DirectContext,
): DirectUpdate {
  const effects: DirectEffect[] = [];
  const { secretKey } = context.readKeys();
  const messages = records.map((record): MessageEntry => {
    const isMe = senderName(record.sender) === context.username;
    const peerKey = isMe ? record.recipientPublicKey : record.senderPublicKey;
    let text = record.content;
    if (record.encrypted === true && record.nonce !== undefined && peerKey !== undefined && secretKey !== null) {
      try {
        text = decryptDirectMessage(record.content, record.nonce, peerKey, secretKey);
      } catch (failure) {
        effects.push({ kind: 'error', line: ['Failed to decrypt history message:', failure] });
      }
    }
    const { id, sender, recipient, timestamp } = record;
    return { id, sender, recipient, content: text, timestamp, isMe };
  });
  return { state: { ...state, messages }, effects };
}
