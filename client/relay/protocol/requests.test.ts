import { describe, expect, test } from 'vitest';
import { type RelayRequest, serialiseRequest } from './requests';
import { requestVectors } from '../../testing/testVectors';

// The refused frames of the same file are for the relay's tests.
const { good } = requestVectors();

// Compiles only while it names every request kind and nothing else.
const requestKinds = {
  LOGIN: true,
  RESUME_SESSION: true,
  END_SESSION: true,
  REGISTER: true,
  GET_ACCOUNT_PARAMS: true,
  REGISTER_V2: true,
  LOGIN_V2: true,
  UPGRADE_ACCOUNT: true,
  FETCH_CONVERSATIONS: true,
  FETCH_FRIENDS: true,
  FETCH_GUILDS: true,
  GET_PUBLIC_KEY: true,
  FETCH_MSGS: true,
  SEND_MSG: true,
  FETCH_CHANNEL_MSGS: true,
  FETCH_GUILD_MEMBERS: true,
  SEND_GUILD_MSG: true,
  CREATE_GUILD: true,
  JOIN_GUILD: true,
  UPDATE_GUILD: true,
  LEAVE_GUILD: true,
  CREATE_CHANNEL: true,
  CREATE_CATEGORY: true,
  DELETE_CATEGORY: true,
  CREATE_ROLE: true,
  UPDATE_ROLE: true,
  DELETE_ROLE: true,
  ADD_MEMBER_ROLE: true,
  REMOVE_MEMBER_ROLE: true,
  SEND_FRIEND_REQUEST: true,
  ACCEPT_FRIEND_REQUEST: true,
  REJECT_FRIEND_REQUEST: true,
  REMOVE_FRIEND: true,
} satisfies Record<RelayRequest['type'], true>;

describe('serialiseRequest', () => {
  test.each(good)('$name', ({ request, json }) => {
    expect(serialiseRequest(request as RelayRequest)).toBe(json);
  });

  test('the shared vectors build every kind of request', () => {
    const built = new Set(good.map(({ request }) => (request as RelayRequest).type));
    expect(Object.keys(requestKinds).filter((kind) => !built.has(kind as RelayRequest['type']))).toEqual([]);
  });
});
