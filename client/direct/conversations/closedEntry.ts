import { decryptDirectMessage } from '../../identity/crypto';
import type { ClosedEntry, MessageEntry } from '../messageEntry';
import { UNVERIFIED_MESSAGE } from '../trust/trustTexts';

// Each closed entry is opened once, however often its row is drawn; the entries themselves stay
// plain data.
const opened = new WeakMap<ClosedEntry, MessageEntry>();

/**
 * The entry as shown: opened with the peer's pinned key, or marked unverified when it does not
 * open, which is worth a console line.
 */
export function openClosedEntry(entry: ClosedEntry): MessageEntry {
  const known = opened.get(entry);
  if (known !== undefined) return known;
  const { id, sender, recipient, timestamp, isMe } = entry;
  let shown: MessageEntry;
  try {
    const content = decryptDirectMessage(entry.ciphertext, entry.nonce, entry.pinnedKey, entry.secretKey);
    shown = { id, sender, recipient, timestamp, isMe, content, protection: 'sealed' };
  } catch (failure) {
    console.error('Failed to decrypt history message:', failure);
    shown = { id, sender, recipient, timestamp, isMe, content: UNVERIFIED_MESSAGE, protection: 'unverified' };
  }
  opened.set(entry, shown);
  return shown;
}
