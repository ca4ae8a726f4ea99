import { Settings } from 'lucide-react';
import type { Guild } from '../../relay/protocol';
import { safeImageUrl } from '../safeImageUrl';

export interface GuildBannerProps {
  /** Undefined while the selected guild is missing from the list: the plain gradient, no name. */
  readonly guild: Guild | undefined;
  readonly onOpenSettings: () => void;
}

/** The head of the guild sidebar; a click anywhere on it opens the server settings. */
export function GuildBanner({ guild, onOpenSettings }: GuildBannerProps) {
  const image = safeImageUrl(guild?.banner);
  return (
    <button
      type="button"
      aria-label="Server settings"
      onClick={onOpenSettings}
      className={`group relative h-32 w-full shrink-0 cursor-pointer overflow-hidden text-left ${
        image === undefined ? 'bg-linear-to-br from-banner to-panel' : ''
      }`}
    >
      {image !== undefined && (
        <img src={image} alt="" draggable={false} className="absolute inset-0 size-full object-cover object-center" />
      )}
      <div className="absolute inset-0 bg-black/30 transition-colors group-hover:bg-black/40" />
      <div className="absolute inset-x-0 bottom-0 flex items-center justify-between gap-2 p-3">
        <span className="max-w-42.5 truncate text-lg font-bold text-white drop-shadow-sm">{guild?.name}</span>
        <Settings size={20} className="shrink-0 text-white opacity-80 transition-opacity group-hover:opacity-100" />
      </div>
    </button>
  );
}
