import { typeIn } from '../../relay/protocol';
import { receiveChannelCreated, receiveGuildEvent, receiveGuildMessage } from './guildEvents';
import { applyGuildOperation } from './guildOperations';
import { receiveMembershipEvent } from './membershipEvents';
import { receiveGuildUpdated } from './settingsSave';
import { type GuildContext, type GuildInput, type GuildState, type GuildUpdate, guildMessageTypes } from './guildState';

/** One step of the guild state; the fetches a new selection needs come from `followUps`. */
export function reduceGuilds(state: GuildState, input: GuildInput, context: GuildContext): GuildUpdate {
  if (!typeIn(guildMessageTypes, input)) return applyGuildOperation(state, input, context);
  switch (input.type) {
    case 'CHANNEL_CREATED':
      return receiveChannelCreated(state, input);
    case 'NEW_GUILD_MSG':
      return receiveGuildMessage(state, input, context);
    case 'GUILD_UPDATED':
      return receiveGuildUpdated(state, input);
    case 'MEMBER_JOINED':
    case 'MEMBER_LEFT':
    case 'GUILD_LEFT':
      return receiveMembershipEvent(state, input);
    default:
      return receiveGuildEvent(state, input);
  }
}
