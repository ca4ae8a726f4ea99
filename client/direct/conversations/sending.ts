import { encryptDirectMessage } from '../../identity/crypto';
import type { RelayRequest } from '../../relay/protocol';
import type { MessageEntry } from '../messageEntry';
import type { DirectContext, DirectEffect, DirectState, DirectUpdate } from './directState';

/**
 * Sends `text` to `recipient`, sealed when the recipient's key and the own keys are held and
 * plain otherwise, and shows it at once as a plaintext entry of the user's own.
 */
export function sendText(state: DirectState, recipient: string, text: string, context: DirectContext): DirectUpdate {
  const effects: DirectEffect[] = [];
  let request: RelayRequest = { type: 'SEND_MSG', recipient, content: text };
  const { publicKey, secretKey } = context.readKeys();
  // The recipient opens the box with the sender's public key, so it travels with the box.
  if (state.recipientKey !== null && publicKey !== null && secretKey !== null) {
    try {
      const { ciphertext, nonce } = encryptDirectMessage(text, state.recipientKey, secretKey);
      request = {
        ...request,
        content: ciphertext,
        seal: { nonce, senderPublicKey: publicKey, recipientPublicKey: state.recipientKey },
      };
    } catch (failure) {
      effects.push({ kind: 'error', line: ['Encryption failed:', failure] });
    }
  }
  effects.push({ kind: 'send', request });

  const now = context.nowMs();
  const echo: MessageEntry = {
    id: now,
    sender: context.username,
    recipient,
    content: text,
    timestamp: Math.floor(now / 1000),
    isMe: true,
  };
  return { state: { ...state, messages: [...state.messages, echo] }, effects };
}
