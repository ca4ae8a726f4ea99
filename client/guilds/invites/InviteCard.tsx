import { Users } from 'lucide-react';
import type { Guild } from '../../relay/protocol';
import { safeImageUrl } from '../safeImageUrl';
import { InviteCardBox } from './InviteCardBox';
import { guildOfInvite } from './inviteLinks';

export interface InviteCardProps {
  readonly code: string;
  /** Who posted the link, as the message names them. */
  readonly sender: string;
  readonly guilds: readonly Guild[];
  /** Length of the member list held, which belongs to the active guild. */
  readonly memberCount: number;
  readonly onJoinGuild: (code: string) => void;
}

/** The invite under a direct message: which server it opens, if the user is in it already. */
export function InviteCard({ code, sender, guilds, memberCount, onJoinGuild }: InviteCardProps) {
  const guild = guildOfInvite(guilds, code);
  return (
    <InviteCardBox>
      <div className="flex gap-3">
        <GuildDisc guild={guild} />
        <div className="min-w-0 flex-1">
          <div className="mb-1 truncate font-semibold text-white">{guild?.name ?? 'Unknown Server'}</div>
          <div className="mb-2 truncate text-xs text-gray-400">{`Invited by ${sender}`}</div>
          {guild && (
            <div className="mb-3 flex items-center gap-1 text-xs text-gray-500">
              <Users size={12} aria-hidden />
              {`${memberCount > 0 ? String(memberCount) : '?'} members`}
            </div>
          )}
        </div>
      </div>
      <button
        type="button"
        onClick={() => {
          onJoinGuild(code);
        }}
        className="w-full rounded bg-accent py-2 text-sm font-semibold text-white hover:bg-accent-strong"
      >
        {guild ? 'Open Server' : 'Join Server'}
      </button>
    </InviteCardBox>
  );
}

function GuildDisc({ guild }: { readonly guild: Guild | undefined }) {
  const icon = safeImageUrl(guild?.icon);
  // A whole code point, so a name that starts with an emoji shows that emoji rather than half of it.
  const [initial = '?'] = guild?.name ?? '';
  return (
    <div
      aria-hidden
      className="flex size-12 shrink-0 items-center justify-center overflow-hidden rounded-full bg-banner font-semibold text-white"
    >
      {icon === undefined ? initial.toUpperCase() : <img src={icon} alt="" className="size-full object-cover" />}
    </div>
  );
}
