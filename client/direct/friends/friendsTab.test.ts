import { describe, expect, test } from 'vitest';
import type { FriendLists } from '../friendLists';
import { type FriendsTab, tabEntries } from './friendsTab';

// Locale order differs from code-point order here: capitals, accents.
const lists: FriendLists = {
  online: [
    { username: 'zoë', online: true },
    { username: 'Bea', online: true },
  ],
  offline: [{ username: 'émile', online: false }, { username: 'adam' }, { username: 'Zack', online: false }],
  outgoing: [{ id: 1, username: 'yan' }],
  pending: [
    { id: 2, sender: 'quinn' },
    { id: 3, username: 'pat' },
  ],
};

describe('tabEntries', () => {
  test.each([
    { tab: 'online', shown: ['zoë', 'Bea'] },
    { tab: 'all', shown: ['adam', 'Bea', 'émile', 'Zack', 'zoë'] },
    { tab: 'pending', shown: ['quinn', 'pat'] },
    { tab: 'blocked', shown: [] },
  ] satisfies { tab: FriendsTab; shown: string[] }[])('$tab', ({ tab, shown }) => {
    const entries = tabEntries(lists, tab);
    expect(entries.map((entry) => ('sender' in entry ? entry.sender : entry.username))).toEqual(shown);
  });

});
