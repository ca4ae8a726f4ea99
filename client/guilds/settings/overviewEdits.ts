import type { Channel, Guild, RelayRequest } from '../../relay/protocol';
import { idKey, sameId } from '../state/ids';

/** The select's value for "no system channel". */
export const NO_SYSTEM_CHANNEL = 'disabled';

/** The overview's fields as the user edits them; taken from the guild once, when the settings open. */
export interface OverviewEdits {
  readonly serverName: string;
  readonly description: string;
  /** A channel id as text, or NO_SYSTEM_CHANNEL. */
  readonly systemChannelId: string;
}

export function overviewEditsOf(guild: Guild): OverviewEdits {
  return {
    serverName: guild.name,
    description: guild.description ?? '',
    systemChannelId: guild.systemChannelId === undefined ? NO_SYSTEM_CHANNEL : idKey(guild.systemChannelId),
  };
}

/** The guild record with the edits applied; no system channel drops the field. Nothing is checked. */
export function overviewUpdate(guild: Guild, edits: OverviewEdits): Guild {
  const copy: { -readonly [Field in keyof Guild]: Guild[Field] } = {
    ...guild,
    name: edits.serverName,
    description: edits.description,
    systemChannelId: edits.systemChannelId,
  };
  if (edits.systemChannelId === NO_SYSTEM_CHANNEL) delete copy.systemChannelId;
  return copy;
}

export interface ChannelOption {
  readonly value: string;
  readonly label: string;
}

/** Only channels whose type says "text" can carry join messages; a missing type is not enough. */
export function systemChannelOptions(channels: readonly Channel[]): ChannelOption[] {
  return channels.filter((channel) => channel.type === 'text').map((channel) => ({
    value: idKey(channel.id),
    label: `# ${channel.name}`,
  }));
}

/**
 * The relay's form of a saved copy: the name without surrounding blanks, and the system channel by
 * the channel's own id (the select holds it as text), or null for none.
 */
export function guildUpdateRequest(saved: Guild): RelayRequest {
  const chosen = saved.systemChannelId;
  const channel = chosen === undefined ? undefined : saved.channels?.find(({ id }) => sameId(id, chosen));
  return {
    type: 'UPDATE_GUILD',
    guildId: saved.id,
    name: saved.name.trim(),
    description: saved.description ?? '',
    systemChannelId: channel?.id ?? chosen ?? null,
  };
}
