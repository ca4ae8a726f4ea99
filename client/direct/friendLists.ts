import type { Friend, FriendRequest } from '../relay/protocol';

/** The friend lists as the relay's events leave them. */
export interface FriendLists {
  readonly online: readonly Friend[];
  readonly offline: readonly Friend[];
  /** Held as received; nothing reads its entries. */
  readonly outgoing: readonly unknown[];
  readonly pending: readonly FriendRequest[];
}

export const noFriends: FriendLists = { online: [], offline: [], outgoing: [], pending: [] };
