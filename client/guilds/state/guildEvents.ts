import type { Category, Channel, Guild, GuildMessage, Id, Member, RelayMessageOf } from '../../relay/protocol';
import { memberUserId } from '../../relay/protocol';
import { noOlderPages, receivePage } from '../../ui/olderPages';
import type { GuildContext, GuildEffect, GuildEvent, GuildState, GuildUpdate } from './guildState';
import { idKey, sameId } from './ids';

const changed = (state: GuildState, effects: readonly GuildEffect[] = []): GuildUpdate => ({ state, effects });

/**
 * Applies `change` to every guild of that id (a guild listed twice changes twice); the state
 * object is kept when no guild matches, so nothing is drawn again for an unknown guild.
 */
export function changeGuilds(state: GuildState, guildId: string, change: (guild: Guild) => Guild): GuildState {
  if (!state.guilds.some((guild) => sameId(guild.id, guildId))) return state;
  return { ...state, guilds: state.guilds.map((guild) => (sameId(guild.id, guildId) ? change(guild) : guild)) };
}

// A stable sort: a channel whose position equals an existing one's goes after it.
const withChannel = (channels: readonly Channel[] | undefined, channel: Channel): readonly Channel[] =>
  [...(channels ?? []), channel].sort((a, b) => a.position - b.position);

function placeChannel(guild: Guild, channel: Channel, categoryId: Id | undefined): Guild {
  const channels = withChannel(guild.channels, channel);
  if (categoryId === undefined || guild.categories === undefined) return { ...guild, channels };
  const categories = guild.categories.map(
    (category): Category =>
      sameId(category.id, categoryId) ? { ...category, channels: withChannel(category.channels, channel) } : category,
  );
  return { ...guild, channels, categories };
}

/** Selects a guild and its first channel; a guild without channels leaves no channel selected. */
export function selectGuildRecord(state: GuildState, guild: Guild): GuildState {
  return { ...state, activeGuild: guild.id, activeChannel: guild.channels?.[0]?.id ?? null };
}

function withMessages(state: GuildState, channelId: Id, messages: readonly GuildMessage[]): GuildState {
  return { ...state, channelMessages: new Map(state.channelMessages).set(idKey(channelId), messages) };
}

/**
 * A channel's history replaces local entries too: the relay's history holds every message that
 * reached it. An older page goes in front of the active channel's messages; one that no longer fits
 * is dropped.
 */
function receiveChannelHistory(state: GuildState, event: RelayMessageOf<'CHANNEL_HISTORY'>): GuildState {
  const key = idKey(event.channelId);
  const held = state.channelMessages.get(key) ?? [];
  const pages = state.channelPages.get(key) ?? noOlderPages;
  const shown = state.activeChannel !== null && sameId(state.activeChannel, event.channelId);
  const outcome = receivePage(pages, event, shown, held[0]?.id);
  if (outcome.pages === pages && outcome.kind === 'drop') return state;
  const paged = { ...state, channelPages: new Map(state.channelPages).set(key, outcome.pages) };
  if (outcome.kind === 'drop') return paged;
  const messages = outcome.kind === 'prepend' ? [...event.messages, ...held] : event.messages;
  return withMessages(paged, event.channelId, messages);
}

export function appendMessage(state: GuildState, channelId: Id, message: GuildMessage): GuildState {
  return withMessages(state, channelId, [...(state.channelMessages.get(idKey(channelId)) ?? []), message]);
}

// Events for another guild leave the member list alone: it holds the active guild's members.
function changeMembers(
  state: GuildState,
  { guildId, userId }: RelayMessageOf<'MEMBER_ROLE_ADDED' | 'MEMBER_ROLE_REMOVED'>,
  change: (roles: readonly Id[]) => readonly Id[],
): GuildState {
  if (state.activeGuild === null || !sameId(guildId, state.activeGuild)) return state;
  const isTarget = (member: Member) => sameId(memberUserId(member), userId);
  if (!state.members.some(isTarget)) return state;
  return {
    ...state,
    members: state.members.map((member) =>
      isTarget(member) ? { ...member, roles: change(member.roles ?? []) } : member,
    ),
  };
}

export function receiveChannelCreated(state: GuildState, event: RelayMessageOf<'CHANNEL_CREATED'>): GuildUpdate {
  const placed = changeGuilds(state, event.guildId, (guild) => placeChannel(guild, event.channel, event.categoryId));
  if (state.activeGuild === null || !sameId(event.guildId, state.activeGuild)) return changed(placed);
  // Fetched here whether or not the selection moves; the follow-up fetches it again if it does.
  return changed({ ...placed, activeChannel: event.channel.id }, [
    { kind: 'send', request: { type: 'FETCH_CHANNEL_MSGS', channelId: event.channel.id } },
  ]);
}

/** How alerts name the channel `channelId`, read once it is the open one. */
export const channelConversation = (channelId: Id): string => `#${idKey(channelId)}`;

export function receiveGuildMessage(
  state: GuildState,
  { channelId, message }: RelayMessageOf<'NEW_GUILD_MSG'>,
  context: GuildContext,
): GuildUpdate {
  const next = appendMessage(state, channelId, message);
  if (message.sender === context.username || !context.soundEnabled) return changed(next);
  const title = `#${idKey(channelId)} - ${message.sender}`;
  return changed(next, [{ kind: 'messageAlert', title, body: message.content, conversation: channelConversation(channelId) }]);
}

type PlainEvent = Exclude<
  GuildEvent,
  { readonly type: 'CHANNEL_CREATED' | 'NEW_GUILD_MSG' | 'GUILD_UPDATED' | 'MEMBER_JOINED' | 'MEMBER_LEFT' | 'GUILD_LEFT' }
>;

/** The relay events that change guild state without sending or alerting. */
export function receiveGuildEvent(state: GuildState, event: PlainEvent): GuildUpdate {
  switch (event.type) {
    // The selection stays, even on a guild the list no longer holds.
    case 'GUILDS_LIST':
      return changed({ ...state, guilds: event.guilds });
    case 'GUILD_CREATED':
      return changed(selectGuildRecord({ ...state, guilds: [...state.guilds, event.guild] }, event.guild));
    case 'CATEGORY_CREATED':
      return {
        state: changeGuilds(state, event.guildId, (guild) => ({
          ...guild,
          categories: [...(guild.categories ?? []), event.category],
        })),
        effects: [{ kind: 'log', line: ['Category Created:', event.category] }],
      };
    case 'CATEGORY_DELETED':
      return {
        state: changeGuilds(state, event.guildId, (guild) => ({
          ...guild,
          categories: (guild.categories ?? []).filter((category) => !sameId(category.id, event.categoryId)),
        })),
        effects: [{ kind: 'log', line: ['Category Deleted:', event.categoryId] }],
      };
    case 'CHANNEL_HISTORY':
      return changed(receiveChannelHistory(state, event));
    case 'GUILD_MEMBERS':
      return changed({ ...state, members: event.members });
    case 'ROLE_CREATED':
      return changed(
        changeGuilds(state, event.guildId, (guild) => ({ ...guild, roles: [...(guild.roles ?? []), event.role] })),
      );
    case 'ROLE_UPDATED':
      return changed(
        changeGuilds(state, event.guildId, (guild) =>
          guild.roles === undefined
            ? guild
            : { ...guild, roles: guild.roles.map((role) => (sameId(role.id, event.role.id) ? event.role : role)) },
        ),
      );
    // Members keep the id; the member list ignores ids that name no role.
    case 'ROLE_DELETED':
      return changed(
        changeGuilds(state, event.guildId, (guild) =>
          guild.roles === undefined
            ? guild
            : { ...guild, roles: guild.roles.filter((role) => !sameId(role.id, event.roleId)) },
        ),
      );
    // A repeated grant lists the role twice, as the relay told it twice.
    case 'MEMBER_ROLE_ADDED':
      return changed(changeMembers(state, event, (roles) => [...roles, event.roleId]));
    case 'MEMBER_ROLE_REMOVED':
      return changed(changeMembers(state, event, (roles) => roles.filter((roleId) => !sameId(roleId, event.roleId))));
  }
}
