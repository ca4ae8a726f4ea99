import { accountParamsFields } from './accountParams';
import {
  type Fields,
  type Id,
  type Read,
  finiteNumber,
  flag,
  identifier,
  listOf,
  nonEmptyText,
  text,
  withoutAbsent,
} from './decoding';
import {
  type Category,
  type Channel,
  type DirectMessage,
  type Friend,
  type FriendRequest,
  type Guild,
  type GuildMessage,
  type IncomingDirectMessage,
  type Member,
  type Role,
  category,
  channel,
  conversationList,
  directMessage,
  friend,
  friendRequest,
  guild,
  guildMessage,
  incomingDirectMessageFields,
  member,
  role,
} from './records';

/** Every message the relay sends, with the fields the client reads. */
export type RelayMessage =
  | {
      readonly type: 'LOGIN_SUCCESS';
      readonly userId: Id;
      readonly username: string;
      readonly publicKey?: string;
      readonly encryptedPrivateKey?: string;
      readonly keyNonce?: string;
      /** Signs a later connection in again without the password ("RESUME_SESSION"). */
      readonly sessionToken?: string;
      /** The extension parts the relay speaks, as announced; read with `readFeatures`. */
      readonly features?: readonly string[];
    }
  /** A "RESUME_SESSION" that signed the connection in. */
  | {
      readonly type: 'SESSION_RESUMED';
      readonly userId: Id;
      readonly username: string;
      readonly features?: readonly string[];
    }
  | { readonly type: 'REGISTER_SUCCESS' }
  /** How the account signs in: version 1 with its password, version 2 with keys derived under these params. */
  | { readonly type: 'ACCOUNT_PARAMS'; readonly username: string; readonly version: 1 }
  | {
      readonly type: 'ACCOUNT_PARAMS';
      readonly username: string;
      readonly version: 2;
      /** Base64 of 16 bytes. */
      readonly salt: string;
      readonly opsLimit: number;
      /** In bytes. */
      readonly memLimit: number;
    }
  | { readonly type: 'ACCOUNT_UPGRADED' }
  | { readonly type: 'ERROR'; readonly message: string }
  | ({ readonly type: 'NEW_MSG' } & IncomingDirectMessage)
  | { readonly type: 'PUBLIC_KEY'; readonly username: string; readonly publicKey?: string }
  | {
      readonly type: 'HISTORY';
      readonly messages: readonly DirectMessage[];
      /** The peer the history was asked for. */
      readonly withUser?: string;
      readonly hasOlder?: boolean;
      /** Present on a page asked for with "beforeId": it holds the messages before that id. */
      readonly beforeId?: Id;
    }
  | { readonly type: 'ALL_CONVERSATIONS'; readonly conversations: readonly string[] }
  | {
      readonly type: 'FRIENDS_LIST';
      readonly friends: readonly Friend[];
      /** Held as received; nothing reads its entries. */
      readonly outgoing?: readonly unknown[];
      readonly pending?: readonly FriendRequest[];
    }
  | PresenceChange<'FRIEND_ONLINE'>
  | PresenceChange<'FRIEND_OFFLINE'>
  | { readonly type: 'FRIEND_REQUEST_RECEIVED'; readonly id: Id; readonly sender: string }
  | { readonly type: 'FRIEND_ADDED' }
  | { readonly type: 'FRIEND_REMOVED' }
  | { readonly type: 'GUILDS_LIST'; readonly guilds: readonly Guild[] }
  | { readonly type: 'GUILD_CREATED'; readonly guild: Guild }
  | {
      readonly type: 'CHANNEL_CREATED';
      readonly guildId: string;
      readonly channel: Channel;
      /** The category the channel was created in, so that it can be placed there at once. */
      readonly categoryId?: Id;
    }
  | { readonly type: 'CATEGORY_CREATED'; readonly guildId: string; readonly category: Category }
  | { readonly type: 'CATEGORY_DELETED'; readonly guildId: string; readonly categoryId: Id }
  | {
      readonly type: 'CHANNEL_HISTORY';
      readonly channelId: Id;
      readonly messages: readonly GuildMessage[];
      readonly hasOlder?: boolean;
      /** Present on a page asked for with "beforeId": it holds the messages before that id. */
      readonly beforeId?: Id;
    }
  | { readonly type: 'NEW_GUILD_MSG'; readonly channelId: Id; readonly message: GuildMessage }
  | { readonly type: 'GUILD_MEMBERS'; readonly members: readonly Member[] }
  /** The guild's settings as saved, to every member; absent `systemChannelId` is "no system channel". */
  | {
      readonly type: 'GUILD_UPDATED';
      readonly guildId: string;
      readonly name: string;
      readonly description: string;
      readonly systemChannelId?: Id;
    }
  /** Someone joined a guild the user is in. */
  | { readonly type: 'MEMBER_JOINED'; readonly guildId: string; readonly member: Member }
  /** Someone left a guild the user is in. */
  | { readonly type: 'MEMBER_LEFT'; readonly guildId: string; readonly userId: Id }
  /** The user left the guild, on this connection or another. */
  | { readonly type: 'GUILD_LEFT'; readonly guildId: string }
  | RoleChange<'ROLE_CREATED'>
  | RoleChange<'ROLE_UPDATED'>
  | { readonly type: 'ROLE_DELETED'; readonly guildId: string; readonly roleId: Id }
  | MemberRoleChange<'MEMBER_ROLE_ADDED'>
  | MemberRoleChange<'MEMBER_ROLE_REMOVED'>;

// One shape under two types; each type is a member of its own so that it can be picked out.
interface PresenceChange<T> {
  readonly type: T;
  readonly username: string;
}
interface RoleChange<T> {
  readonly type: T;
  readonly guildId: string;
  readonly role: Role;
}
interface MemberRoleChange<T> {
  readonly type: T;
  readonly guildId: string;
  readonly userId: Id;
  readonly roleId: Id;
}

export type RelayMessageType = RelayMessage['type'];
export type RelayMessageOf<T extends RelayMessageType> = Extract<RelayMessage, { readonly type: T }>;

type MessageDecoders = { readonly [T in RelayMessageType]: (fields: Fields) => RelayMessageOf<T> };

// Guild ids are strings; a number could never name a guild the client holds.
const guildId = (fields: Fields) => fields.required('guildId', text);

// Never read: anything but a list counts as absent rather than spoiling the message.
const heldAsReceived: Read<readonly unknown[] | undefined> = (value) =>
  Array.isArray(value) ? (value as readonly unknown[]) : undefined;

const features = (fields: Fields) => fields.optional('features', listOf(text));

// What a history reply adds when the relay pages: both absent from a relay that does not.
const pageFields = (fields: Fields) => ({
  hasOlder: fields.optional('hasOlder', flag),
  beforeId: fields.optional('beforeId', identifier),
});

const memberRoleChange =
  <T extends 'MEMBER_ROLE_ADDED' | 'MEMBER_ROLE_REMOVED'>(type: T) =>
  (fields: Fields) => ({
    type,
    guildId: guildId(fields),
    userId: fields.required('userId', identifier),
    roleId: fields.required('roleId', identifier),
  });

const decoders: MessageDecoders = {
  LOGIN_SUCCESS: (fields) =>
    withoutAbsent({
      type: 'LOGIN_SUCCESS',
      userId: fields.required('userId', identifier),
      username: fields.required('username', nonEmptyText),
      publicKey: fields.optional('publicKey', text),
      encryptedPrivateKey: fields.optional('encryptedPrivateKey', text),
      keyNonce: fields.optional('keyNonce', text),
      sessionToken: fields.optional('sessionToken', text),
      features: features(fields),
    }),
  SESSION_RESUMED: (fields) =>
    withoutAbsent({
      type: 'SESSION_RESUMED',
      userId: fields.required('userId', identifier),
      username: fields.required('username', nonEmptyText),
      features: features(fields),
    }),
  REGISTER_SUCCESS: () => ({ type: 'REGISTER_SUCCESS' }),
  ACCOUNT_PARAMS: (fields) => {
    const username = fields.required('username', nonEmptyText);
    const version = fields.required('version', finiteNumber);
    if (version === 1) return { type: 'ACCOUNT_PARAMS', username, version };
    if (version !== 2) throw fields.invalid(`account version ${String(version)} is unknown`);
    return { type: 'ACCOUNT_PARAMS', username, version, ...accountParamsFields(fields) };
  },
  ACCOUNT_UPGRADED: () => ({ type: 'ACCOUNT_UPGRADED' }),
  ERROR: (fields) => ({ type: 'ERROR', message: fields.required('message', text) }),
  NEW_MSG: (fields) => ({ type: 'NEW_MSG', ...incomingDirectMessageFields(fields) }),
  PUBLIC_KEY: (fields) =>
    withoutAbsent({
      type: 'PUBLIC_KEY',
      username: fields.required('username', nonEmptyText),
      publicKey: fields.optional('publicKey', text),
    }),
  HISTORY: (fields) =>
    withoutAbsent({
      type: 'HISTORY',
      messages: fields.required('messages', listOf(directMessage)),
      withUser: fields.optional('withUser', nonEmptyText),
      ...pageFields(fields),
    }),
  ALL_CONVERSATIONS: (fields) => ({
    type: 'ALL_CONVERSATIONS',
    conversations: fields.required('conversations', conversationList),
  }),
  FRIENDS_LIST: (fields) =>
    withoutAbsent({
      type: 'FRIENDS_LIST',
      friends: fields.required('friends', listOf(friend)),
      outgoing: fields.optional('outgoing', heldAsReceived),
      pending: fields.optional('pending', listOf(friendRequest)),
    }),
  FRIEND_ONLINE: (fields) => ({ type: 'FRIEND_ONLINE', username: fields.required('username', nonEmptyText) }),
  FRIEND_OFFLINE: (fields) => ({ type: 'FRIEND_OFFLINE', username: fields.required('username', nonEmptyText) }),
  FRIEND_REQUEST_RECEIVED: (fields) => ({
    type: 'FRIEND_REQUEST_RECEIVED',
    id: fields.required('id', identifier),
    sender: fields.required('sender', nonEmptyText),
  }),
  FRIEND_ADDED: () => ({ type: 'FRIEND_ADDED' }),
  FRIEND_REMOVED: () => ({ type: 'FRIEND_REMOVED' }),
  GUILDS_LIST: (fields) => ({ type: 'GUILDS_LIST', guilds: fields.required('guilds', listOf(guild)) }),
  GUILD_CREATED: (fields) => ({ type: 'GUILD_CREATED', guild: fields.required('guild', guild) }),
  CHANNEL_CREATED: (fields) =>
    withoutAbsent({
      type: 'CHANNEL_CREATED',
      guildId: guildId(fields),
      channel: fields.required('channel', channel),
      categoryId: fields.optional('categoryId', identifier),
    }),
  CATEGORY_CREATED: (fields) => ({
    type: 'CATEGORY_CREATED',
    guildId: guildId(fields),
    category: fields.required('category', category),
  }),
  CATEGORY_DELETED: (fields) => ({
    type: 'CATEGORY_DELETED',
    guildId: guildId(fields),
    categoryId: fields.required('categoryId', identifier),
  }),
  CHANNEL_HISTORY: (fields) =>
    withoutAbsent({
      type: 'CHANNEL_HISTORY',
      channelId: fields.required('channelId', identifier),
      messages: fields.required('messages', listOf(guildMessage)),
      ...pageFields(fields),
    }),
  NEW_GUILD_MSG: (fields) => ({
    type: 'NEW_GUILD_MSG',
    channelId: fields.required('channelId', identifier),
    message: fields.required('message', guildMessage),
  }),
  GUILD_MEMBERS: (fields) => ({ type: 'GUILD_MEMBERS', members: fields.required('members', listOf(member)) }),
  GUILD_UPDATED: (fields) =>
    withoutAbsent({
      type: 'GUILD_UPDATED',
      guildId: guildId(fields),
      name: fields.required('name', nonEmptyText),
      description: fields.required('description', text),
      systemChannelId: fields.optional('systemChannelId', identifier),
    }),
  MEMBER_JOINED: (fields) => ({
    type: 'MEMBER_JOINED',
    guildId: guildId(fields),
    member: fields.required('member', member),
  }),
  MEMBER_LEFT: (fields) => ({
    type: 'MEMBER_LEFT',
    guildId: guildId(fields),
    userId: fields.required('userId', identifier),
  }),
  GUILD_LEFT: (fields) => ({ type: 'GUILD_LEFT', guildId: guildId(fields) }),
  ROLE_CREATED: (fields) => ({ type: 'ROLE_CREATED', guildId: guildId(fields), role: fields.required('role', role) }),
  ROLE_UPDATED: (fields) => ({ type: 'ROLE_UPDATED', guildId: guildId(fields), role: fields.required('role', role) }),
  ROLE_DELETED: (fields) => ({
    type: 'ROLE_DELETED',
    guildId: guildId(fields),
    roleId: fields.required('roleId', identifier),
  }),
  MEMBER_ROLE_ADDED: memberRoleChange('MEMBER_ROLE_ADDED'),
  MEMBER_ROLE_REMOVED: memberRoleChange('MEMBER_ROLE_REMOVED'),
};

/** Every type of message the relay sends. */
export const relayMessageTypes = Object.keys(decoders) as readonly RelayMessageType[];

/** Whether `input` is a message of one of `types`: picks one domain's messages out of a wider union. */
export function typeIn<T extends RelayMessageType, I extends { readonly type: string }>(
  types: readonly T[],
  input: I,
): input is Extract<I, { readonly type: T }> {
  return (types as readonly string[]).includes(input.type);
}

/** Checks the fields a message of `type` needs; raises InvalidField when one is missing or of the wrong kind. */
export function decodeRelayMessage<T extends RelayMessageType>(type: T, fields: Fields): RelayMessageOf<T> {
  return decoders[type](fields);
}
