import type { Id, RelayMessageOf, RelayRequest } from '../../relay/protocol';
import type { FriendLists } from '../friendLists';

/** The relay's friend events. */
export const friendsMessageTypes = [
  'FRIENDS_LIST',
  'FRIEND_ONLINE',
  'FRIEND_OFFLINE',
  'FRIEND_REQUEST_RECEIVED',
  'FRIEND_ADDED',
  'FRIEND_REMOVED',
] as const;

/** The relay's friend events and the requests the friend views make. */
export type FriendsInput =
  | RelayMessageOf<(typeof friendsMessageTypes)[number]>
  /** The add-friend dialog's name; sent trimmed, closing the dialog, unless blank. */
  | { readonly type: 'sendFriendRequest'; readonly name: string }
  | { readonly type: 'acceptFriendRequest'; readonly requestId: Id }
  | { readonly type: 'rejectFriendRequest'; readonly requestId: Id }
  | { readonly type: 'removeFriend'; readonly username: string };

export interface FriendsEffect {
  readonly kind: 'send';
  readonly request: RelayRequest;
}

export interface FriendsUpdate {
  readonly state: FriendLists;
  readonly effects: readonly FriendsEffect[];
}

const send = (lists: FriendLists, request: RelayRequest): FriendsUpdate => ({
  state: lists,
  effects: [{ kind: 'send', request }],
});

/**
 * One step of the friend lists. Only the relay's events change them; a request changes nothing
 * here, and its outcome shows when the relay's event arrives.
 */
export function reduceFriends(lists: FriendLists, input: FriendsInput): FriendsUpdate {
  switch (input.type) {
    case 'FRIENDS_LIST':
      return {
        state: {
          online: input.friends.filter((friend) => friend.online === true),
          offline: input.friends.filter((friend) => friend.online !== true),
          outgoing: input.outgoing ?? [],
          pending: input.pending ?? [],
        },
        effects: [],
      };
    // Presence is applied as told, friend or not; a repeated event lists the name again.
    case 'FRIEND_ONLINE':
      return {
        state: {
          ...lists,
          online: [...lists.online, { username: input.username, online: true }],
          offline: lists.offline.filter((friend) => friend.username !== input.username),
        },
        effects: [],
      };
    case 'FRIEND_OFFLINE':
      return {
        state: {
          ...lists,
          online: lists.online.filter((friend) => friend.username !== input.username),
          offline: [...lists.offline, { username: input.username, online: false }],
        },
        effects: [],
      };
    case 'FRIEND_REQUEST_RECEIVED':
      return { state: { ...lists, pending: [...lists.pending, { id: input.id, sender: input.sender }] }, effects: [] };
    case 'FRIEND_ADDED':
    case 'FRIEND_REMOVED':
      return send(lists, { type: 'FETCH_FRIENDS' });
    case 'sendFriendRequest':
      return send(lists, { type: 'SEND_FRIEND_REQUEST', recipient: input.name.trim() });
    case 'acceptFriendRequest':
      return send(lists, { type: 'ACCEPT_FRIEND_REQUEST', requestId: input.requestId });
    case 'rejectFriendRequest':
      return send(lists, { type: 'REJECT_FRIEND_REQUEST', requestId: input.requestId });
    case 'removeFriend':
      return send(lists, { type: 'REMOVE_FRIEND', friendUsername: input.username });
  }
}
