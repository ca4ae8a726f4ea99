import type { GuildMessage } from '../../relay/protocol';
import { type HeldEntry, inConversationWith, shownEntry } from '../messageEntry';

/** What the mobile conversation shows: direct entries, or a guild channel's messages. */
export type ChatEntry = HeldEntry | GuildMessage;

export function isOwn(entry: ChatEntry): boolean {
  return 'isMe' in entry && entry.isMe;
}

/** A direct message that travelled unsealed; channel messages all do, and their view says so once. */
export function isPlainDirect(entry: ChatEntry): boolean {
  return 'protection' in entry && entry.protection === 'plain';
}

/** The words of an entry, a closed direct one opened first. */
export function chatText(entry: ChatEntry): string {
  return 'isMe' in entry ? shownEntry(entry).content : entry.content;
}

/**
 * The entries of the conversation titled `title`. A channel's messages are all shown as given;
 * direct entries only when they belong to the conversation with `title`. The kind of entry decides,
 * not a "#" at the start of the title: a user may well be called "#general", and their conversation
 * must not show everyone else's messages.
 */
export function shownEntries(title: string, entries: readonly ChatEntry[]): readonly ChatEntry[] {
  return entries.filter((entry) => !('isMe' in entry) || inConversationWith(entry, title));
}
