import {
  type Building,
  type Fields,
  type Id,
  type Read,
  checked,
  finiteNumber,
  flag,
  identifier,
  listOf,
  nonEmptyText,
  record,
  setPresent,
  text,
  withoutAbsent,
} from './decoding';

/** A direct message as a sealed or plain record, in "HISTORY". */
export interface DirectMessage {
  readonly id: Id;
  /** A user name, possibly followed by "@" and a host part. */
  readonly sender: string;
  readonly recipient: string;
  /** The plain text, or the Base64 box when sealed. */
  readonly content: string;
  /** Whole seconds since the Unix epoch. */
  readonly timestamp: number;
  readonly encrypted?: boolean;
  readonly nonce?: string;
  readonly senderPublicKey?: string;
  readonly recipientPublicKey?: string;
}

/** A direct message pushed as "NEW_MSG": the addressee is the signed-in user, so nothing names it. */
export type IncomingDirectMessage = Omit<DirectMessage, 'recipient' | 'recipientPublicKey'>;

export interface GuildMessage {
  readonly id: Id;
  readonly sender: string;
  readonly content: string;
  readonly timestamp: number;
  readonly encrypted?: boolean;
}

export interface Channel {
  readonly id: Id;
  readonly name: string;
  /** "text" or "voice"; absent counts as "text". */
  readonly type?: string;
  readonly position: number;
  readonly topic?: string;
}

export interface Category {
  readonly id: Id;
  readonly name: string;
  readonly channels?: readonly Channel[];
}

export interface Role {
  readonly id: Id;
  readonly name: string;
  /** Normally "#" and six hexadecimal digits; shown as sent. */
  readonly color: string;
  readonly hoist?: boolean | 0 | 1;
  readonly position: number;
}

export interface Guild {
  /** Its first 8 characters are the guild's invite code. */
  readonly id: string;
  readonly name: string;
  readonly icon?: string;
  readonly banner?: string;
  readonly channels?: readonly Channel[];
  readonly categories?: readonly Category[];
  readonly roles?: readonly Role[];
  readonly description?: string;
  readonly systemChannelId?: Id;
}

interface MemberDetails {
  readonly username: string;
  readonly online?: boolean;
  readonly roles?: readonly Id[];
  /** The member's rank in the guild, such as "owner", "admin" or "moderator". */
  readonly role?: string;
}

/** A guild member; the relay names the user as `user_id`, as `userId`, or both (then `user_id` counts). */
export type Member = MemberDetails &
  ({ readonly user_id: Id; readonly userId?: Id } | { readonly user_id?: undefined; readonly userId: Id });

/** The member's user identifier, as the member list and the role requests use it. */
export function memberUserId(member: Member): Id {
  return member.user_id ?? member.userId;
}

export interface Friend {
  readonly username: string;
  readonly online?: boolean;
}

/** A friend request the user has received; `id` goes back as `requestId`. */
export interface FriendRequest {
  readonly id: Id;
  readonly sender?: string;
  readonly username?: string;
}

/** The members that say how a direct message travelled, set on `message` when present. */
function withSealMembers<T extends Building<IncomingDirectMessage>>(fields: Fields, message: T): T {
  setPresent(message, 'encrypted', fields.optional('encrypted', flag));
  setPresent(message, 'nonce', fields.optional('nonce', text));
  setPresent(message, 'senderPublicKey', fields.optional('senderPublicKey', text));
  return message;
}

// Both readers below spell out the members rather than spread one message into another: they run
// for every message of a history, and spreading costs more than checking the members.

/** The members every direct message carries, wherever it arrives. */
export function incomingDirectMessageFields(fields: Fields): IncomingDirectMessage {
  return withSealMembers(fields, {
    id: fields.required('id', identifier),
    sender: fields.required('sender', nonEmptyText),
    content: fields.required('content', text),
    timestamp: fields.required('timestamp', finiteNumber),
  });
}

export const directMessage: Read<DirectMessage> = record((fields) => {
  const message: Building<DirectMessage> = withSealMembers(fields, {
    id: fields.required('id', identifier),
    sender: fields.required('sender', nonEmptyText),
    content: fields.required('content', text),
    timestamp: fields.required('timestamp', finiteNumber),
    recipient: fields.required('recipient', nonEmptyText),
  });
  setPresent(message, 'recipientPublicKey', fields.optional('recipientPublicKey', text));
  return message;
});

// Guild messages are never sealed and their flag is never read, so it cannot spoil a message:
// kept only when it is a boolean.
const unreadFlag: Read<boolean | undefined> = (value) => (typeof value === 'boolean' ? value : undefined);

export const guildMessage: Read<GuildMessage> = record((fields) => {
  const message: Building<GuildMessage> = {
    id: fields.required('id', identifier),
    sender: fields.required('sender', nonEmptyText),
    content: fields.required('content', text),
    timestamp: fields.required('timestamp', finiteNumber),
  };
  setPresent(message, 'encrypted', fields.optional('encrypted', unreadFlag));
  return message;
});

export const channel: Read<Channel> = record((fields) =>
  withoutAbsent({
    id: fields.required('id', identifier),
    name: fields.required('name', text),
    type: fields.optional('type', text),
    position: fields.required('position', finiteNumber),
    topic: fields.optional('topic', text),
  }),
);

export const category: Read<Category> = record((fields) =>
  withoutAbsent({
    id: fields.required('id', identifier),
    name: fields.required('name', text),
    channels: fields.optional('channels', listOf(channel)),
  }),
);

const hoist = checked(
  (value): value is boolean | 0 | 1 => typeof value === 'boolean' || value === 0 || value === 1,
  'a boolean, 0 or 1',
);

export const role: Read<Role> = record((fields) =>
  withoutAbsent({
    id: fields.required('id', identifier),
    name: fields.required('name', text),
    color: fields.required('color', text),
    hoist: fields.optional('hoist', hoist),
    position: fields.required('position', finiteNumber),
  }),
);

export const guild: Read<Guild> = record((fields) =>
  withoutAbsent({
    id: fields.required('id', text),
    name: fields.required('name', nonEmptyText),
    icon: fields.optional('icon', text),
    banner: fields.optional('banner', text),
    channels: fields.optional('channels', listOf(channel)),
    categories: fields.optional('categories', listOf(category)),
    roles: fields.optional('roles', listOf(role)),
    description: fields.optional('description', text),
    systemChannelId: fields.optional('systemChannelId', identifier),
  }),
);

const roleIds = listOf(identifier);

export const member: Read<Member> = record((fields): Member => {
  const username = fields.required('username', nonEmptyText);
  const online = fields.optional('online', flag);
  const roles = fields.optional('roles', roleIds);
  const role = fields.optional('role', text);
  const userId = fields.optional('userId', identifier);
  const user_id = fields.optional('user_id', identifier);
  let named: Building<Member>;
  if (user_id !== undefined) {
    named = { user_id, username };
    setPresent(named, 'userId', userId);
  } else if (userId !== undefined) {
    named = { userId, username };
  } else {
    throw fields.invalid('"user_id" and "userId" are both missing');
  }
  setPresent(named, 'online', online);
  setPresent(named, 'roles', roles);
  setPresent(named, 'role', role);
  return named;
});

export const conversationList: Read<readonly string[]> = listOf(nonEmptyText);

export const friend: Read<Friend> = record((fields) =>
  withoutAbsent({ username: fields.required('username', nonEmptyText), online: fields.optional('online', flag) }),
);

export const friendRequest: Read<FriendRequest> = record((fields) =>
  withoutAbsent({
    id: fields.required('id', identifier),
    sender: fields.optional('sender', text),
    username: fields.optional('username', text),
  }),
);
