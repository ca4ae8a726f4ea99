import { receiveChannelCreated, receiveGuildEvent, receiveGuildMessage } from './guildEvents';
import { applyGuildOperation } from './guildOperations';
import type { GuildContext, GuildInput, GuildState, GuildUpdate } from './guildState';

/** One step of the guild state; the fetches a new selection needs come from `followUps`. */
export function reduceGuilds(state: GuildState, input: GuildInput, context: GuildContext): GuildUpdate {
  switch (input.type) {
    case 'CHANNEL_CREATED':
      return receiveChannelCreated(state, input);
    case 'NEW_GUILD_MSG':
      return receiveGuildMessage(state, input, context);
    case 'GUILDS_LIST':
    case 'GUILD_CREATED':
    case 'CATEGORY_CREATED':
    case 'CATEGORY_DELETED':
    case 'CHANNEL_HISTORY':
    case 'GUILD_MEMBERS':
    case 'ROLE_CREATED':
    case 'ROLE_UPDATED':
    case 'ROLE_DELETED':
    case 'MEMBER_ROLE_ADDED':
    case 'MEMBER_ROLE_REMOVED':
      return receiveGuildEvent(state, input);
    default:
      return applyGuildOperation(state, input, context);
  }
}
