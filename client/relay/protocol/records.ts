import {
  Fields,
  type Id,
  type KindRead,
  type Read,
  checked,
  finiteNumber,
  flag,
  identifier,
  isJsonObject,
  listOf,
  nonEmptyText,
  record,
  text,
  withoutAbsent,
} from './decoding';
import { type Shaped, shape, shapedRecord } from './recordShape';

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

const incomingMembers = { id: identifier, sender: nonEmptyText, content: text, timestamp: finiteNumber };
const sealMembers = { encrypted: flag, nonce: text, senderPublicKey: text };
const incomingDirectMessageShape = shape(incomingMembers, sealMembers);

/** The members every direct message carries, wherever it arrives. */
export function incomingDirectMessageFields(fields: Fields): IncomingDirectMessage {
  return incomingDirectMessageShape.readFrom(fields);
}

export const directMessage: Read<DirectMessage> = shapedRecord(
  shape({ ...incomingMembers, recipient: nonEmptyText }, { ...sealMembers, recipientPublicKey: text }),
);

// Guild messages are never sealed and their flag is never read, so it cannot spoil a message:
// kept only when it is a boolean.
const unreadFlag: KindRead<boolean | undefined> = Object.assign(
  (value: unknown) => (typeof value === 'boolean' ? value : undefined),
  { accepts: (value: unknown): value is boolean => typeof value === 'boolean' },
);

export const guildMessage: Read<GuildMessage> = shapedRecord(
  shape({ id: identifier, sender: nonEmptyText, content: text, timestamp: finiteNumber }, { encrypted: unreadFlag }),
);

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

const memberOptions = { online: flag, roles: listOf(identifier), role: text, userId: identifier, user_id: identifier };
type MemberOptions = typeof memberOptions;
const memberShape = shape({ username: nonEmptyText }, memberOptions);

function readMember(fields: Fields): Member {
  const details = {
    username: fields.required('username', nonEmptyText),
    online: fields.optional('online', flag),
    roles: fields.optional('roles', listOf(identifier)),
    role: fields.optional('role', text),
  };
  const userId = fields.optional('userId', identifier);
  const user_id = fields.optional('user_id', identifier);
  if (user_id !== undefined) return withoutAbsent({ user_id, userId, ...details });
  if (userId !== undefined) return withoutAbsent({ userId, ...details });
  throw fields.invalid('"user_id" and "userId" are both missing');
}

const memberObject = checked(isJsonObject, 'an object');

// Holding to its shape, a member still has to name its user, by either id.
const namesUser = (kept: Shaped<{ username: typeof nonEmptyText }, MemberOptions>): kept is Member =>
  kept.user_id !== undefined || kept.userId !== undefined;

/** A member as listed, kept as it arrived when it holds to its shape and names its user. */
export const member: Read<Member> = (value, path) => {
  const record = memberObject(value, path);
  const kept = memberShape.asIs(record);
  return kept !== undefined && namesUser(kept) ? kept : readMember(new Fields(record, path));
};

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
