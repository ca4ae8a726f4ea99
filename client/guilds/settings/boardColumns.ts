import type { Channel, Guild, Id } from '../../relay/protocol';

export interface BoardColumn {
  readonly id: Id;
  readonly name: string;
  readonly channels: readonly Channel[];
  /** False only for the stand-in column, which the relay knows nothing of. */
  readonly deletable: boolean;
}

/**
 * The board's columns. Only a guild without the field at all gets the stand-in column holding every
 * channel: an empty list means its categories were all deleted, and then the board is empty.
 */
export function boardColumns(guild: Guild): readonly BoardColumn[] {
  if (guild.categories === undefined) {
    return [{ id: 'default', name: 'Uncategorized', channels: guild.channels ?? [], deletable: false }];
  }
  return guild.categories.map(({ id, name, channels = [] }) => ({ id, name, channels, deletable: true }));
}
