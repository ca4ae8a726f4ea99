import { EllipsisVertical } from 'lucide-react';
import type { Guild, Id } from '../../relay/protocol';
import { idKey, sameOptionalId } from '../state/ids';
import { MobileChannelRow } from './MobileChannelRow';

export interface MobileGuildViewProps {
  readonly guild: Guild | undefined;
  readonly activeChannel: Id | null;
  readonly onSelectChannel: (channelId: Id) => void;
}

/**
 * The narrow layout's guild page beside the rail: the guild's name over every channel as one flat
 * list, categories left out. Rows are light enough that even a long list is drawn whole.
 */
export function MobileGuildView({ guild, activeChannel, onSelectChannel }: MobileGuildViewProps) {
  if (guild === undefined) return null;
  return (
    <div className="h-full overflow-y-auto bg-black text-white">
      <header className="sticky top-0 z-10 flex items-center justify-between gap-2 bg-black/50 p-4 backdrop-blur-sm">
        <h1 className="min-w-0 truncate text-xl font-bold tracking-wide">{guild.name}</h1>
        <button
          type="button"
          aria-label="Guild menu"
          className="shrink-0 text-gray-400 transition-colors hover:text-white"
        >
          <EllipsisVertical size={22} />
        </button>
      </header>
      <ul aria-label="Channels" className="flex flex-col gap-1 px-2 pb-20">
        {(guild.channels ?? []).map((channel) => (
          <li key={idKey(channel.id)}>
            <MobileChannelRow
              channel={channel}
              isActive={sameOptionalId(channel.id, activeChannel)}
              onSelect={() => {
                onSelectChannel(channel.id);
              }}
            />
          </li>
        ))}
      </ul>
    </div>
  );
}
