import type { Id } from './decoding';
import type { Role } from './records';

/** The parts a sealed direct message adds; its `content` is then the Base64 box. */
export interface Seal {
  readonly nonce: string;
  readonly senderPublicKey: string;
  readonly recipientPublicKey: string;
}

/**
 * Every request the client sends, holding the values its sender chooses. Values the wire fixes
 * (`encrypted` of a message, a new role's colour and hoist) are written by `serialiseRequest`.
 */
export type RelayRequest =
  | { readonly type: 'LOGIN'; readonly username: string; readonly password: string }
  | { readonly type: 'RESUME_SESSION'; readonly sessionToken: string }
  /** At sign-out: the token signs no connection in again. */
  | { readonly type: 'END_SESSION'; readonly sessionToken: string }
  | {
      readonly type: 'REGISTER';
      readonly username: string;
      readonly password: string;
      /** The three key values are sent only when non-empty. */
      readonly publicKey?: string;
      readonly encryptedPrivateKey?: string;
      readonly keyNonce?: string;
    }
  /** Asks how an account signs in; allowed before signing in. */
  | { readonly type: 'GET_ACCOUNT_PARAMS'; readonly username: string }
  | ({ readonly type: 'REGISTER_V2'; readonly username: string; readonly publicKey: string } & DerivedAccount)
  | { readonly type: 'LOGIN_V2'; readonly username: string; readonly authKey: string }
  /** Moves the signed-in version-1 account to derived keys; the password proves it one last time. */
  | ({ readonly type: 'UPGRADE_ACCOUNT'; readonly password: string } & DerivedAccount)
  | { readonly type: 'FETCH_CONVERSATIONS' | 'FETCH_FRIENDS' | 'FETCH_GUILDS' }
  | { readonly type: 'GET_PUBLIC_KEY'; readonly username: string }
  /** With `beforeId`: the page of messages before that one, asked only of a relay that pages. */
  | { readonly type: 'FETCH_MSGS'; readonly withUser: string; readonly beforeId?: Id }
  | { readonly type: 'SEND_MSG'; readonly recipient: string; readonly content: string; readonly seal?: Seal }
  | { readonly type: 'FETCH_CHANNEL_MSGS'; readonly channelId: Id; readonly beforeId?: Id }
  | { readonly type: 'FETCH_GUILD_MEMBERS'; readonly guildId: string }
  | { readonly type: 'SEND_GUILD_MSG'; readonly channelId: Id; readonly content: string }
  | { readonly type: 'CREATE_GUILD'; readonly name: string }
  | { readonly type: 'JOIN_GUILD'; readonly inviteCode: string }
  | {
      readonly type: 'UPDATE_GUILD';
      readonly guildId: string;
      readonly name: string;
      readonly description: string;
      /** A text channel of the guild, or null for none. */
      readonly systemChannelId: Id | null;
    }
  | { readonly type: 'LEAVE_GUILD'; readonly guildId: string }
  | {
      readonly type: 'CREATE_CHANNEL';
      readonly guildId: string;
      readonly name: string;
      /** A category's id, or "text-channels" / "voice-channels" in a guild without categories. */
      readonly categoryId: Id;
      readonly channelType: 'text' | 'voice';
    }
  | { readonly type: 'CREATE_CATEGORY'; readonly guildId: string; readonly name: string }
  | { readonly type: 'DELETE_CATEGORY'; readonly guildId: string; readonly categoryId: Id }
  | { readonly type: 'CREATE_ROLE'; readonly guildId: string; readonly name: string }
  | {
      readonly type: 'UPDATE_ROLE';
      readonly guildId: string;
      readonly roleId: Id;
      readonly name: string;
      readonly color: string;
      /** The role's own value, or 0 / 1 once toggled; left out when the role has none. */
      readonly hoist?: Role['hoist'];
      /** Left out when the role has none. */
      readonly position?: number;
    }
  | { readonly type: 'DELETE_ROLE'; readonly guildId: string; readonly roleId: Id }
  | {
      readonly type: 'ADD_MEMBER_ROLE' | 'REMOVE_MEMBER_ROLE';
      readonly guildId: string;
      readonly targetUserId: Id;
      readonly roleId: Id;
    }
  | { readonly type: 'SEND_FRIEND_REQUEST'; readonly recipient: string }
  | { readonly type: 'ACCEPT_FRIEND_REQUEST' | 'REJECT_FRIEND_REQUEST'; readonly requestId: Id }
  | { readonly type: 'REMOVE_FRIEND'; readonly friendUsername: string };

/** What an account signing in with derived keys hands the relay; every key and the salt in Base64. */
export interface DerivedAccount {
  readonly authKey: string;
  readonly salt: string;
  readonly opsLimit: number;
  readonly memLimit: number;
  readonly encryptedPrivateKey: string;
  readonly keyNonce: string;
}

const NEW_ROLE_COLOR = '#99aab5';

const nonEmpty = (value: string | undefined) => (value === '' ? undefined : value);

// `type` first, then the fields in the order the relay expects; members left undefined are
// not written at all.
function wireForm(request: RelayRequest): object {
  switch (request.type) {
    case 'LOGIN':
      return { type: request.type, username: request.username, password: request.password };
    case 'RESUME_SESSION':
    case 'END_SESSION':
      return { type: request.type, sessionToken: request.sessionToken };
    case 'REGISTER':
      return {
        type: request.type,
        username: request.username,
        password: request.password,
        publicKey: nonEmpty(request.publicKey),
        encryptedPrivateKey: nonEmpty(request.encryptedPrivateKey),
        keyNonce: nonEmpty(request.keyNonce),
      };
    case 'GET_ACCOUNT_PARAMS':
      return { type: request.type, username: request.username };
    case 'REGISTER_V2':
      return {
        type: request.type,
        username: request.username,
        authKey: request.authKey,
        salt: request.salt,
        opsLimit: request.opsLimit,
        memLimit: request.memLimit,
        publicKey: request.publicKey,
        encryptedPrivateKey: request.encryptedPrivateKey,
        keyNonce: request.keyNonce,
      };
    case 'LOGIN_V2':
      return { type: request.type, username: request.username, authKey: request.authKey };
    case 'UPGRADE_ACCOUNT':
      return {
        type: request.type,
        password: request.password,
        authKey: request.authKey,
        salt: request.salt,
        opsLimit: request.opsLimit,
        memLimit: request.memLimit,
        encryptedPrivateKey: request.encryptedPrivateKey,
        keyNonce: request.keyNonce,
      };
    case 'FETCH_CONVERSATIONS':
    case 'FETCH_FRIENDS':
    case 'FETCH_GUILDS':
      return { type: request.type };
    case 'GET_PUBLIC_KEY':
      return { type: request.type, username: request.username };
    case 'FETCH_MSGS':
      return { type: request.type, withUser: request.withUser, beforeId: request.beforeId };
    case 'SEND_MSG': {
      const { type, recipient, content, seal } = request;
      if (seal === undefined) return { type, recipient, content };
      const { nonce, senderPublicKey, recipientPublicKey } = seal;
      return { type, recipient, content, nonce, encrypted: true, senderPublicKey, recipientPublicKey };
    }
    case 'FETCH_CHANNEL_MSGS':
      return { type: request.type, channelId: request.channelId, beforeId: request.beforeId };
    case 'FETCH_GUILD_MEMBERS':
      return { type: request.type, guildId: request.guildId };
    case 'SEND_GUILD_MSG':
      return { type: request.type, channelId: request.channelId, content: request.content, encrypted: false };
    case 'CREATE_GUILD':
      return { type: request.type, name: request.name };
    case 'JOIN_GUILD':
      return { type: request.type, inviteCode: request.inviteCode };
    case 'UPDATE_GUILD':
      return {
        type: request.type,
        guildId: request.guildId,
        name: request.name,
        description: request.description,
        systemChannelId: request.systemChannelId,
      };
    case 'LEAVE_GUILD':
      return { type: request.type, guildId: request.guildId };
    case 'CREATE_CHANNEL':
      return {
        type: request.type,
        guildId: request.guildId,
        name: request.name,
        categoryId: request.categoryId,
        channelType: request.channelType,
      };
    case 'CREATE_CATEGORY':
      return { type: request.type, guildId: request.guildId, name: request.name };
    case 'DELETE_CATEGORY':
      return { type: request.type, guildId: request.guildId, categoryId: request.categoryId };
    case 'CREATE_ROLE':
      return { type: request.type, guildId: request.guildId, name: request.name, color: NEW_ROLE_COLOR, hoist: false };
    case 'UPDATE_ROLE':
      return {
        type: request.type,
        guildId: request.guildId,
        roleId: request.roleId,
        name: request.name,
        color: request.color,
        hoist: request.hoist,
        position: request.position,
      };
    case 'DELETE_ROLE':
      return { type: request.type, guildId: request.guildId, roleId: request.roleId };
    case 'ADD_MEMBER_ROLE':
    case 'REMOVE_MEMBER_ROLE':
      return {
        type: request.type,
        guildId: request.guildId,
        targetUserId: request.targetUserId,
        roleId: request.roleId,
      };
    case 'SEND_FRIEND_REQUEST':
      return { type: request.type, recipient: request.recipient };
    case 'ACCEPT_FRIEND_REQUEST':
    case 'REJECT_FRIEND_REQUEST':
      return { type: request.type, requestId: request.requestId };
    case 'REMOVE_FRIEND':
      return { type: request.type, friendUsername: request.friendUsername };
  }
}

/** The request as the compact JSON text of one frame. */
export function serialiseRequest(request: RelayRequest): string {
  return JSON.stringify(wireForm(request));
}
