import { decryptDirectMessage } from '../../identity/crypto';
import type { ClosedEntry, EntryHead, MessageEntry } from '../messageEntry';
import { UNVERIFIED_MESSAGE } from '../trust/trustTexts';

/** What a closed entry opens with: its box and nonce as received, the peer's pinned key, the own secret key. */
export interface SealedBox {
  readonly ciphertext: string;
  readonly nonce: string;
  readonly pinnedKey: string;
  readonly secretKey: string;
}

/**
 * A sealed history message whose key is already settled: opening it can only show its words or
 * mark it unverified, never change a pin, so it waits until it is shown. A box that does not open
 * is worth a console line, once.
 */
class SealedHistoryEntry implements ClosedEntry {
  readonly protection = 'closed';
  readonly id: EntryHead['id'];
  readonly sender: string;
  readonly recipient: string;
  readonly timestamp: number;
  readonly isMe: boolean;
  // Once shown, the box and the secret key are let go.
  #held: { readonly box: SealedBox } | { readonly shown: MessageEntry };

  constructor({ id, sender, recipient, timestamp, isMe }: EntryHead, box: SealedBox) {
    this.id = id;
    this.sender = sender;
    this.recipient = recipient;
    this.timestamp = timestamp;
    this.isMe = isMe;
    this.#held = { box };
  }

  open(): MessageEntry {
    const held = this.#held;
    if ('shown' in held) return held.shown;
    const { id, sender, recipient, timestamp, isMe } = this;
    const shown = { id, sender, recipient, timestamp, isMe, ...openBox(held.box) };
    this.#held = { shown };
    return shown;
  }
}

function openBox(box: SealedBox): Pick<MessageEntry, 'content' | 'protection'> {
  try {
    return { content: decryptDirectMessage(box.ciphertext, box.nonce, box.pinnedKey, box.secretKey), protection: 'sealed' };
  } catch (failure) {
    console.error('Failed to decrypt history message:', failure);
    return { content: UNVERIFIED_MESSAGE, protection: 'unverified' };
  }
}

export function closedEntry(head: EntryHead, box: SealedBox): ClosedEntry {
  return new SealedHistoryEntry(head, box);
}
