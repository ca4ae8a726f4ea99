import type { Channel, Guild, Id } from '../../relay/protocol';
import { uncategorisedChannels } from '../state/selectors';

export interface BoardColumn {
  readonly id: Id;
  readonly name: string;
  readonly channels: readonly Channel[];
  /** False only for the stand-in column, which the relay knows nothing of. */
  readonly deletable: boolean;
}

/**
 * The board's columns: the guild's categories, after a stand-in column holding the channels no
 * category holds. A guild without the field at all always gets the stand-in column; one with a list
 * gets it only while some channel is outside every category.
 */
export function boardColumns(guild: Guild): readonly BoardColumn[] {
  const loose = uncategorisedChannels(guild);
  const standIn: readonly BoardColumn[] =
    guild.categories === undefined || loose.length > 0
      ? [{ id: 'default', name: 'Uncategorized', channels: loose, deletable: false }]
      : [];
  const categories = (guild.categories ?? []).map(({ id, name, channels = [] }) => ({
    id,
    name,
    channels,
    deletable: true,
  }));
  return [...standIn, ...categories];
}
