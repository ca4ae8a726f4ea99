// The "HISTORY" frames the benchmark hands to the page: a conversation's messages, taking turns
// between the two users, written as the relay writes them, plain or sealed.
import { encryptDirectMessage, type KeyPair } from '../../client/identity/crypto';
import type { DirectMessage } from '../../client/relay/protocol';

const MESSAGE_BYTES = 150;
const FILLER = ' The quick brown fox jumps over the lazy dog.';

export interface Conversation {
  readonly user: string;
  readonly userPublicKey: string;
  readonly peer: string;
  readonly peerKeys: KeyPair;
}

export interface HistoryFrame {
  readonly text: string;
  /** The newest message's text as the page shows it. */
  readonly lastText: string;
}

/**
 * `count` messages, oldest first, half of them the user's own. `label` starts every text and
 * numbers the ids apart, so no two frames share a row or a text.
 */
export function historyFrame(
  conversation: Conversation,
  count: number,
  sealed: boolean,
  label: number,
): HistoryFrame {
  const { user, userPublicKey, peer, peerKeys } = conversation;
  const firstSecond = Math.floor(Date.now() / 1000) - count;
  const texts = Array.from({ length: count }, (_, index) =>
    `#${String(label)} message ${String(index + 1)} of ${String(count)}.`.padEnd(MESSAGE_BYTES, FILLER),
  );
  const messages = texts.map((text, index): DirectMessage => {
    const own = index % 2 === 1;
    const head = {
      id: label * 1_000_000 + index + 1,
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
  return { text: JSON.stringify({ type: 'HISTORY', messages }), lastText };
}
