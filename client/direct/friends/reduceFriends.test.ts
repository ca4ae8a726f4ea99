import { describe, expect, test } from 'vitest';
import type { RelayRequest } from '../../relay/protocol';
import { type FriendLists, noFriends } from '../friendLists';
import { type FriendsInput, reduceFriends } from './reduceFriends';

const online = (username: string) => ({ type: 'FRIEND_ONLINE', username }) as const;
const offline = (username: string) => ({ type: 'FRIEND_OFFLINE', username }) as const;

function apply(inputs: readonly FriendsInput[], start: FriendLists = noFriends) {
  let lists = start;
  const sent: RelayRequest[] = [];
  for (const input of inputs) {
    const update = reduceFriends(lists, input);
    sent.push(...update.effects.map((effect) => effect.request));
    lists = update.state;
  }
  return { lists, sent };
}

describe('friend events', () => {
  test('FRIENDS_LIST splits the friends by their online mark, in order, and replaces all four lists', () => {
    const { lists, sent } = apply([
      online('stranger'),
      {
        type: 'FRIENDS_LIST',
        friends: [
          { username: 'cy', online: false },
          { username: 'bo', online: true },
          { username: 'al' },
          { username: 'di', online: true },
        ],
        outgoing: [{ id: 4, username: 'eve' }],
        pending: [{ id: 7, sender: 'fay' }],
      },
    ]);
    expect(lists).toEqual({
      online: [
        { username: 'bo', online: true },
        { username: 'di', online: true },
      ],
      offline: [{ username: 'cy', online: false }, { username: 'al' }],
      outgoing: [{ id: 4, username: 'eve' }],
      pending: [{ id: 7, sender: 'fay' }],
    });
    expect(sent).toEqual([]);
  });

  test('a list without its request lists holds empty ones, which later requests extend', () => {
    const { lists } = apply([
      { type: 'FRIEND_REQUEST_RECEIVED', id: 1, sender: 'old' },
      { type: 'FRIENDS_LIST', friends: [] },
      { type: 'FRIEND_REQUEST_RECEIVED', id: 'r2', sender: 'gus' },
    ]);
    expect(lists).toEqual({ online: [], offline: [], outgoing: [], pending: [{ id: 'r2', sender: 'gus' }] });
  });

  const on = (username: string) => ({ username, online: true });
  const off = (username: string) => ({ username, online: false });

  test.each([
    {
      name: 'coming online moves a friend, leaving no copy behind',
      start: { ...noFriends, offline: [off('bo'), { username: 'cy' }, { username: 'bo' }] },
      events: [online('bo')],
      after: { online: [on('bo')], offline: [{ username: 'cy' }] },
    },
    {
      name: 'coming online twice lists the name twice',
      start: noFriends,
      events: [online('bo'), online('bo')],
      after: { online: [on('bo'), on('bo')], offline: [] },
    },
    {
      name: 'going offline after that drops both and lists the name once',
      start: noFriends,
      events: [online('bo'), online('bo'), offline('bo')],
      after: { online: [], offline: [off('bo')] },
    },
    {
      name: 'presence applies to anyone, friend or not, appended at the end',
      start: { ...noFriends, online: [on('al')], offline: [off('cy')] },
      events: [online('stranger'), offline('ghost')],
      after: { online: [on('al'), on('stranger')], offline: [off('cy'), off('ghost')] },
    },
  ])('$name', ({ start, events, after }) => {
    const { lists } = apply(events, start);
    expect({ online: lists.online, offline: lists.offline }).toEqual(after);
  });

  test.each(['FRIEND_ADDED', 'FRIEND_REMOVED'] as const)('%s asks for the lists again and changes nothing', (type) => {
    const start = apply([online('bo'), { type: 'FRIEND_REQUEST_RECEIVED', id: 3, sender: 'cy' }]).lists;
    const { lists, sent } = apply([{ type }], start);
    expect(lists).toBe(start);
    expect(sent).toEqual([{ type: 'FETCH_FRIENDS' }]);
  });
});

describe('friend requests', () => {
  const start = apply([{ type: 'FRIEND_REQUEST_RECEIVED', id: 3, sender: 'cy' }, online('bo')]).lists;

  test.each([
    {
      input: { type: 'sendFriendRequest', name: '  dana \t' },
      request: { type: 'SEND_FRIEND_REQUEST', recipient: 'dana' },
    },
    { input: { type: 'acceptFriendRequest', requestId: 3 }, request: { type: 'ACCEPT_FRIEND_REQUEST', requestId: 3 } },
    {
      input: { type: 'rejectFriendRequest', requestId: 'r9' },
      request: { type: 'REJECT_FRIEND_REQUEST', requestId: 'r9' },
    },
    { input: { type: 'removeFriend', username: 'bo' }, request: { type: 'REMOVE_FRIEND', friendUsername: 'bo' } },
  ] satisfies { input: FriendsInput; request: RelayRequest }[])(
    '$input.type sends $request.type and leaves the lists to the relay',
    ({ input, request }) => {
      const { lists, sent } = apply([input], start);
      expect(sent).toEqual([request]);
      expect(lists).toBe(start);
    },
  );
});
