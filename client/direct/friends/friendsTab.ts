import type { Friend, FriendRequest } from '../../relay/protocol';
import type { FriendLists } from '../friendLists';

/** The tabs of the desktop friends view; the mobile filters are the first three. */
export type FriendsTab = 'online' | 'all' | 'pending' | 'blocked';

const NO_FRIENDS: readonly Friend[] = [];

/**
 * The entries a tab lists: the online friends in order; every friend sorted by user name in the
 * user's locale; the incoming requests in order; and nothing for "blocked", which has no list.
 */
export function tabEntries(lists: FriendLists, tab: 'pending'): readonly FriendRequest[];
export function tabEntries(lists: FriendLists, tab: Exclude<FriendsTab, 'pending'>): readonly Friend[];
export function tabEntries(lists: FriendLists, tab: FriendsTab): readonly (Friend | FriendRequest)[];
export function tabEntries(lists: FriendLists, tab: FriendsTab): readonly (Friend | FriendRequest)[] {
  switch (tab) {
    case 'online':
      return lists.online;
    case 'all':
      return [...lists.online, ...lists.offline].sort((a, b) => a.username.localeCompare(b.username));
    case 'pending':
      return lists.pending;
    case 'blocked':
      return NO_FRIENDS;
  }
}
