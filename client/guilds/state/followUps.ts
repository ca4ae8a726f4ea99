import type { GuildEffect, GuildState } from './guildState';
import { sameOptionalId } from './ids';

/**
 * The fetches a change of selection calls for: the new channel's history before the new guild's
 * members. Nothing is asked when a selection becomes none, or names the same id in another form.
 */
export function followUps(prev: GuildState, next: GuildState): GuildEffect[] {
  const effects: GuildEffect[] = [];
  const channel = next.activeChannel;
  if (channel !== null && !sameOptionalId(prev.activeChannel, channel)) {
    effects.push(
      { kind: 'log', line: ['Fetching messages for channel:', channel] },
      { kind: 'send', request: { type: 'FETCH_CHANNEL_MSGS', channelId: channel } },
    );
  }
  const guild = next.activeGuild;
  if (guild !== null && !sameOptionalId(prev.activeGuild, guild)) {
    effects.push(
      { kind: 'log', line: ['Fetching members for guild:', guild] },
      { kind: 'send', request: { type: 'FETCH_GUILD_MEMBERS', guildId: guild } },
    );
  }
  return effects;
}
