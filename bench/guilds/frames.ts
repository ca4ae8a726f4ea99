// The frames the guild benchmark hands to the page, written as the relay writes them: a channel's
// history, a new channel message, and a member list spread over hoisted roles.
import type { Channel, GuildMessage, Id, Member, Role } from '../../client/relay/protocol';
import type { TimedFrame } from '../support/page';
import { messageId, messageText } from '../support/texts';

/** Three hoisted roles, so the member list groups, and a colour that hoists nothing. */
export const BENCH_ROLES: readonly Role[] = [
  { id: 901, name: 'Admins', color: '#e74c3c', hoist: true, position: 4 },
  { id: 902, name: 'Moderators', color: '#3498db', hoist: true, position: 3 },
  { id: 903, name: 'Helpers', color: '#2ecc71', hoist: 1, position: 2 },
  { id: 904, name: 'Regulars', color: '#f1c40f', hoist: false, position: 1 },
];

// Messages come from a handful of others and the user, as in a busy channel.
const sender = (user: string, index: number) => (index % 3 === 0 ? user : `guest-${String(index % 7)}`);

function channelMessage(user: string, label: number, index: number, count: number): GuildMessage {
  const timestamp = Math.floor(Date.now() / 1000) - count + index;
  const content = messageText(label, index, count);
  return { id: messageId(label, index), sender: sender(user, index), content, timestamp };
}

/** `count` messages of `channel`, oldest first, timed until the newest shows whole. */
export function channelHistoryFrame(channel: Channel, user: string, count: number, label: number): TimedFrame {
  const messages = Array.from({ length: count }, (_, index) => channelMessage(user, label, index, count));
  return {
    type: 'CHANNEL_HISTORY',
    text: JSON.stringify({ type: 'CHANNEL_HISTORY', channelId: channel.id, messages }),
    awaitedText: messageText(label, count - 1, count),
    sighting: 'whole',
  };
}

/**
 * One message from someone else after a history of `held` messages of the same `label`, timed
 * until any of it shows: the list glides to a new row, and the glide is not what is measured.
 */
export function newMessageFrame(channel: Channel, held: number, label: number): TimedFrame {
  const message: GuildMessage = {
    id: messageId(label, held),
    sender: 'guest-new',
    content: messageText(label, held, held + 1),
    timestamp: Math.floor(Date.now() / 1000),
  };
  return {
    type: 'NEW_GUILD_MSG',
    text: JSON.stringify({ type: 'NEW_GUILD_MSG', channelId: channel.id, message }),
    awaitedText: message.content,
    sighting: 'partly',
  };
}

// Two in three members online; the roles thin out upwards, as ranks do.
function member(label: number, index: number): Member {
  const roles: Id[] = [];
  if (index % 50 === 0) roles.push(901);
  if (index % 20 === 0) roles.push(902);
  if (index % 10 === 0) roles.push(903);
  if (index % 2 === 0) roles.push(904);
  const userId = label * 1_000_000 + index + 1;
  return {
    user_id: userId,
    userId,
    username: `member-${String(label)}-${String(index + 1)}`,
    online: index % 3 !== 1,
    roles,
    role: 'member',
  };
}

/**
 * `count` members and the user as owner, timed until the first member shows whole: online and an
 * admin, it heads the list.
 */
export function membersFrame(user: Member, count: number, label: number): TimedFrame {
  const members = [...Array.from({ length: count }, (_, index) => member(label, index)), user];
  return {
    type: 'GUILD_MEMBERS',
    text: JSON.stringify({ type: 'GUILD_MEMBERS', members }),
    awaitedText: member(label, 0).username,
    sighting: 'whole',
  };
}
