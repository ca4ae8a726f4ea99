import type { Friend, Id } from '../../relay/protocol';
import type { FriendLists } from '../friendLists';
import { type FriendsTab, tabEntries } from '../friends/friendsTab';

export const FRIEND_FILTERS = ['online', 'all', 'pending'] as const satisfies readonly FriendsTab[];
export type FriendFilter = (typeof FRIEND_FILTERS)[number];

/** One row of the mobile friends tab. */
export interface FriendRow {
  readonly name: string;
  readonly online: boolean;
  /** Set on incoming requests only: what accepting or ignoring sends back. */
  readonly requestId?: Id;
}

/** The rows a friend filter lists, in the order the desktop friends view lists them. */
export function friendRows(friends: FriendLists, filter: FriendFilter): FriendRow[] {
  if (filter !== 'pending') return tabEntries(friends, filter).map(friendRow);
  // Requests carry no presence, so they always read as offline.
  return tabEntries(friends, filter).map((request) => ({
    name: request.sender ?? request.username ?? '',
    online: false,
    requestId: request.id,
  }));
}

function friendRow(friend: Friend): FriendRow {
  return { name: friend.username, online: friend.online === true };
}
