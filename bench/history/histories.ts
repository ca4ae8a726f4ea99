// The "HISTORY" frames the benchmark hands to the page: a conversation's messages, taking turns
// between the two users, written as the relay writes them, plain or sealed.
import { encryptDirectMessage, type KeyPair } from '../../client/identity/crypto';
import type { DirectMessage } from '../../client/relay/protocol';
import type { TimedFrame } from '../support/page';
import { messageId, messageText } from '../support/texts';

export interface Conversation {
  readonly user: string;
  readonly userPublicKey: string;
  readonly peer: string;
  readonly peerKeys: KeyPair;
}

/**
 * `count` messages, oldest first, half of them the user's own, timed until the newest shows
 * whole. `label` sets the texts and ids apart from every other frame's.
 */
export function historyFrame(conversation: Conversation, count: number, sealed: boolean, label: number): TimedFrame {
  const { user, userPublicKey, peer, peerKeys } = conversation;
  const firstSecond = Math.floor(Date.now() / 1000) - count;
  const texts = Array.from({ length: count }, (_, index) => messageText(label, index, count));
  const messages = texts.map((text, index): DirectMessage => {
    const own = index % 2 === 1;
    const head = {
      id: messageId(label, index),
      sender: own ? user : peer,
      recipient: own ? peer : user,
    };
    const timestamp = firstSecond + index;
    if (!sealed) return { ...head, content: text, timestamp, encrypted: false };
    // Both directions share one box key, so the peer's secret key seals the user's own messages too.
    const { ciphertext, nonce } = encryptDirectMessage(text, userPublicKey, peerKeys.secretKey);
    return {
      ...head,
      content: ciphertext,
      timestamp,
      encrypted: true,
      nonce,
      senderPublicKey: own ? userPublicKey : peerKeys.publicKey,
      recipientPublicKey: own ? peerKeys.publicKey : userPublicKey,
    };
  });
  const lastText = texts.at(-1);
  if (lastText === undefined) throw new Error('A history needs at least one message');
  return {
    type: 'HISTORY',
    text: JSON.stringify({ type: 'HISTORY', messages }),
    awaitedText: lastText,
    sighting: 'whole',
  };
}
