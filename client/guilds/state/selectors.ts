import type { Channel, Guild, GuildMessage, RelayFeatures } from '../../relay/protocol';
import type { GuildState, SettingsSave } from './guildState';
import { idKey, sameId } from './ids';

/** The first guild of the active id; none on the home view or when the list no longer holds it. */
export function activeGuildRecord({ guilds, activeGuild }: GuildState): Guild | undefined {
  return activeGuild === null ? undefined : guilds.find((guild) => sameId(guild.id, activeGuild));
}

/** Looked up in the active guild's flat channel list only, never in its categories. */
export function activeChannelRecord(state: GuildState): Channel | undefined {
  const { activeChannel } = state;
  if (activeChannel === null) return undefined;
  return activeGuildRecord(state)?.channels?.find((channel) => sameId(channel.id, activeChannel));
}

const NO_MESSAGES: readonly GuildMessage[] = [];

export function activeChannelMessages({ channelMessages, activeChannel }: GuildState): readonly GuildMessage[] {
  return activeChannel === null ? NO_MESSAGES : (channelMessages.get(idKey(activeChannel)) ?? NO_MESSAGES);
}

/** The signed-in user's rank ("owner", "admin", ...) as the held member list gives it. */
export function userRank({ members }: GuildState, username: string): string | undefined {
  return members.find((member) => member.username === username)?.role;
}

/**
 * Whether "Leave Server" is offered: only a relay that reports members leaving is asked, and never
 * by the guild's owner as far as the client knows, which is only for the guild whose members it holds.
 */
export function offersLeave(state: GuildState, guildId: string, username: string, features: RelayFeatures): boolean {
  if (!features.has('memberEvents')) return false;
  const membersShown = state.activeGuild !== null && sameId(state.activeGuild, guildId);
  return !membersShown || userRank(state, username) !== 'owner';
}

/** How the last save of that guild's overview stands; none before the first since the settings opened. */
export function settingsSaveOf({ settingsSave }: GuildState, guildId: string): SettingsSave['outcome'] | undefined {
  return settingsSave !== null && sameId(settingsSave.guildId, guildId) ? settingsSave.outcome : undefined;
}

/** The guild name the invite dialog shows. */
export function inviteGuildName(state: GuildState): string {
  return activeGuildRecord(state)?.name ?? 'Server';
}

export interface SidebarCategory {
  readonly id: Channel['id'];
  readonly name: string;
  readonly channels: readonly Channel[];
}

const isVoice = (channel: Channel) => channel.type === 'voice';
const isText = (channel: Channel) => channel.type === undefined || channel.type === 'text';

/**
 * The channels of the guild's flat list that none of its categories holds: the relay's first
 * channel and those made under the fallback groups carry no category.
 */
export function uncategorisedChannels(guild: Guild | undefined): readonly Channel[] {
  const channels = guild?.channels ?? [];
  const held = (guild?.categories ?? []).flatMap((category) => category.channels ?? []);
  return channels.filter((channel) => !held.some((inCategory) => sameId(inCategory.id, channel.id)));
}

/**
 * The groups of the desktop channel sidebar: the fallback text and voice groups with the channels
 * no category holds (every channel in a guild without categories), then the guild's own categories
 * with their own channels. The fallback groups stay even when empty: they are where voice channels,
 * and channels outside any category, are created. Channels of any other type are in no fallback group.
 */
export function sidebarCategories(state: GuildState): readonly SidebarCategory[] {
  const guild = activeGuildRecord(state);
  const loose = uncategorisedChannels(guild);
  return [
    { id: 'text-channels', name: 'Text Channels', channels: loose.filter(isText) },
    { id: 'voice-channels', name: 'Voice Channels', channels: loose.filter(isVoice) },
    ...(guild?.categories ?? []).map(({ id, name, channels }) => ({ id, name, channels: channels ?? [] })),
  ];
}
