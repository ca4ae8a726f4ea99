import type { Id } from '../relay/protocol';
import { openClosedEntry } from './conversations/closedEntry';

/** What every direct message held says of itself, opened or not. */
export interface EntryHead {
  /** The relay's id, or the sending time in milliseconds for a local echo. */
  readonly id: Id;
  /** As the relay gave it; it may carry "@" and a host after the user name. */
  readonly sender: string;
  readonly recipient: string;
  /** Whole seconds since the Unix epoch. */
  readonly timestamp: number;
  /** Written by the signed-in user. */
  readonly isMe: boolean;
}

/** One direct message as the conversation views show it. */
export interface MessageEntry extends EntryHead {
  /** Opened or plain text; for an unverified message, the marker shown in its place. */
  readonly content: string;
  readonly protection: Protection;
}

/**
 * A sealed message of a history whose peer's key is already pinned: opening it can only show its
 * words or mark it unverified, never change a pin, so it is opened when it is first shown, and a
 * long history costs only the rows in view.
 */
export interface ClosedEntry extends EntryHead {
  readonly protection: 'closed';
  /** The box and its nonce as received. */
  readonly ciphertext: string;
  readonly nonce: string;
  /** What it opens with: the key pinned for the peer, and the own secret key. */
  readonly pinnedKey: string;
  readonly secretKey: string;
}

/** A direct message as the conversations hold it. */
export type HeldEntry = MessageEntry | ClosedEntry;

/** The entry as shown, opened first if it is closed; the same object every time. */
export function shownEntry(entry: HeldEntry): MessageEntry {
  return entry.protection === 'closed' ? openClosedEntry(entry) : entry;
}

/**
 * How a message travelled: sealed and opened with the peer's pinned key, unsealed, or sealed but
 * not opened with that key (whoever made it, it is not shown as the peer's words).
 */
export type Protection = 'sealed' | 'plain' | 'unverified';

/** The user name of a sender, without the "@host" part some senders carry. */
export function senderName(sender: string): string {
  const at = sender.indexOf('@');
  return at === -1 ? sender : sender.slice(0, at);
}

/** Whether `entry` belongs to the conversation with `peer`. */
export function inConversationWith(entry: EntryHead, peer: string): boolean {
  return entry.isMe ? entry.recipient === peer : senderName(entry.sender) === peer;
}
