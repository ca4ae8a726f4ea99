import { InviteCardBox } from './InviteCardBox';

export interface ChannelInviteCardProps {
  readonly code: string;
  readonly onJoinGuild: (code: string) => void;
}

/** The invite under a guild channel message. */
export function ChannelInviteCard({ code, onJoinGuild }: ChannelInviteCardProps) {
  return (
    <InviteCardBox>
      <div className="mb-2 text-sm text-gray-400">Server Invite</div>
      <button
        type="button"
        onClick={() => {
          onJoinGuild(code);
        }}
        className="rounded bg-accent px-4 py-2 text-sm font-semibold text-white hover:bg-accent-strong"
      >
        View / Join Server
      </button>
    </InviteCardBox>
  );
}
