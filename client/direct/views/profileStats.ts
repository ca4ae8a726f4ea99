import { type EntryHead, senderName } from '../messageEntry';

export interface ProfileStats {
  /** Entries of the conversation with the user, written by either side. */
  readonly total: number;
  /** Of those, the ones the user wrote. */
  readonly sent: number;
}

/** Counts over the entries held at the moment; older history that was never fetched is not known. */
export function profileStats(messages: readonly EntryHead[], username: string): ProfileStats {
  let total = 0;
  let sent = 0;
  for (const entry of messages) {
    const written = senderName(entry.sender) === username;
    if (written) sent += 1;
    if (written || (entry.isMe && entry.recipient === username)) total += 1;
  }
  return { total, sent };
}
