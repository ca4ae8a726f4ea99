import type { Guild, RelayMessageOf } from '../../relay/protocol';
import { guildUpdateRequest } from '../settings/overviewEdits';
import type { GuildContext, GuildState, GuildUpdate } from './guildState';
import { changeGuilds } from './guildEvents';
import { sameId } from './ids';

type GuildUpdated = RelayMessageOf<'GUILD_UPDATED'>;

/**
 * The overview's saved copy replaces the guild at once. A relay that keeps guild settings is sent
 * it as well, and the outcome waits for its answer; with any other relay it stays on this device.
 */
export function saveGuildSettings(state: GuildState, guild: Guild, context: GuildContext): GuildUpdate {
  const applied = { ...state, guilds: state.guilds.map((held) => (sameId(held.id, guild.id) ? guild : held)) };
  if (!context.features.has('guildSettings')) {
    return { state: { ...applied, settingsSave: { guildId: guild.id, outcome: 'localOnly' } }, effects: [] };
  }
  return {
    state: { ...applied, settingsSave: { guildId: guild.id, outcome: 'pending' } },
    effects: [{ kind: 'send', request: guildUpdateRequest(guild) }],
  };
}

function withSettings(guild: Guild, { name, description, systemChannelId }: GuildUpdated): Guild {
  const copy: { -readonly [Field in keyof Guild]: Guild[Field] } = { ...guild, name, description, systemChannelId };
  if (systemChannelId === undefined) delete copy.systemChannelId;
  return copy;
}

/** The settings as the relay keeps them, whoever saved them; a save awaiting them is confirmed. */
export function receiveGuildUpdated(state: GuildState, event: GuildUpdated): GuildUpdate {
  const updated = changeGuilds(state, event.guildId, (guild) => withSettings(guild, event));
  const save = updated.settingsSave;
  if (save?.outcome !== 'pending' || !sameId(save.guildId, event.guildId)) return { state: updated, effects: [] };
  return { state: { ...updated, settingsSave: { ...save, outcome: 'saved' } }, effects: [] };
}

/** An ERROR names no request, so any that arrives while a save awaits the relay counts as its refusal. */
export function saveRefused(state: GuildState): GuildState {
  const save = state.settingsSave;
  return save?.outcome === 'pending' ? { ...state, settingsSave: { ...save, outcome: 'localOnly' } } : state;
}
