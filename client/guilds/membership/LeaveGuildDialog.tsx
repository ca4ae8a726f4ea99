import { GuildDialogCard } from '../invites/GuildDialogCard';

export interface LeaveGuildDialogProps {
  readonly guildName: string;
  readonly onLeave: () => void;
  readonly onCancel: () => void;
}

/** Asks before the user leaves a guild: coming back takes an invite. */
export function LeaveGuildDialog({ guildName, onLeave, onCancel }: LeaveGuildDialogProps) {
  return (
    <GuildDialogCard
      heading={`Leave '${guildName}'?`}
      description="You won't be able to rejoin this server unless you are invited again."
      onClose={onCancel}
    >
      <div className="flex justify-end gap-3">
        <button type="button" onClick={onCancel} className="px-6 py-2.5 text-white hover:underline">
          Cancel
        </button>
        <button
          type="button"
          onClick={onLeave}
          className="rounded bg-red-500 px-6 py-2.5 font-medium text-white hover:bg-red-400"
        >
          Leave
        </button>
      </div>
    </GuildDialogCard>
  );
}
