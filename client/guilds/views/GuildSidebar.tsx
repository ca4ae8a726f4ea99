import { ChevronDown, Hash, Plus, Volume2 } from 'lucide-react';
import type { Channel, Guild, Id } from '../../relay/protocol';
import { askText } from '../../platform/dialogs';
import { idKey, sameId } from '../state/ids';
import type { SidebarCategory } from '../state/selectors';
import { GuildBanner } from './GuildBanner';

export interface GuildSidebarProps {
  /** The active guild record; undefined when the list no longer holds it. */
  readonly guild: Guild | undefined;
  readonly categories: readonly SidebarCategory[];
  readonly activeChannel: Id | null;
  readonly onSelectChannel: (channelId: Id) => void;
  /**
   * The answer to the category's "Create channel in …" prompt, as typed: never cancelled or empty,
   * but not trimmed either (an answer of blanks alone still asks for a channel).
   */
  readonly onCreateChannel: (category: SidebarCategory, answer: string) => void;
  readonly onOpenSettings: () => void;
}

/** The desktop column beside the server rail while a guild is selected. */
export function GuildSidebar({
  guild,
  categories,
  activeChannel,
  onSelectChannel,
  onCreateChannel,
  onOpenSettings,
}: GuildSidebarProps) {
  const askForChannel = (category: SidebarCategory) => {
    const answer = askText(`Create channel in ${category.name}:`);
    if (answer) onCreateChannel(category, answer);
  };

  return (
    <nav aria-label="Server" className="flex w-60 shrink-0 flex-col overflow-hidden border-r border-rail bg-panel">
      <GuildBanner guild={guild} onOpenSettings={onOpenSettings} />
      <div className="min-h-0 flex-1 space-y-4 overflow-y-auto p-2">
        {categories.map((category) => (
          <section key={idKey(category.id)} aria-label={category.name}>
            <div className="group flex items-center justify-between px-1 pb-1">
              <h3 className="flex min-w-0 items-center gap-1 text-xs font-bold tracking-wide text-gray-500 uppercase hover:text-gray-300">
                <ChevronDown size={12} className="shrink-0" />
                <span className="truncate">{category.name}</span>
              </h3>
              <button
                type="button"
                title="Create Channel"
                onClick={() => {
                  askForChannel(category);
                }}
                className="shrink-0 text-gray-400 opacity-0 group-hover:opacity-100 hover:text-white focus-visible:opacity-100"
              >
                <Plus size={16} />
              </button>
            </div>
            <ul className="space-y-0.5">
              {category.channels.map((channel) => (
                <li key={idKey(channel.id)}>
                  <ChannelRow
                    channel={channel}
                    active={activeChannel !== null && sameId(channel.id, activeChannel)}
                    onSelect={onSelectChannel}
                  />
                </li>
              ))}
            </ul>
          </section>
        ))}
      </div>
    </nav>
  );
}

interface ChannelRowProps {
  readonly channel: Channel;
  readonly active: boolean;
  readonly onSelect: (channelId: Id) => void;
}

function ChannelRow({ channel, active, onSelect }: ChannelRowProps) {
  const Icon = channel.type === 'voice' ? Volume2 : Hash;
  return (
    <button
      type="button"
      aria-current={active ? 'page' : undefined}
      onClick={() => {
        onSelect(channel.id);
      }}
      className={`group flex w-full items-center gap-1.5 rounded px-2 py-1.5 text-left ${
        active ? 'bg-channel-active text-white' : 'text-gray-400 hover:bg-channel-active hover:text-gray-300'
      }`}
    >
      <Icon size={18} className="shrink-0 text-gray-500 group-hover:text-gray-400" />
      <span className="truncate font-medium">{channel.name}</span>
    </button>
  );
}
