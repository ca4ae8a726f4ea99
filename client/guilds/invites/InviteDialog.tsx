import { useEffect, useRef, useState } from 'react';
import { copyText } from '../../platform/clipboard';
import { GuildDialogCard } from './GuildDialogCard';
import { inviteCode, inviteLink } from './inviteLinks';

export interface InviteDialogProps {
  readonly guildId: string | null;
  readonly guildName: string;
  readonly onClose: () => void;
}

const COPIED_MS = 2000;
const LABELS = { copied: 'Copied!', failed: 'Copy failed' } as const;

type CopyOutcome = keyof typeof LABELS;

/** Shows the guild's invite link and copies it. */
export function InviteDialog({ guildId, guildName, onClose }: InviteDialogProps) {
  const link = inviteLink(inviteCode(guildId ?? ''));
  const outcome = useCopyOutcome();

  return (
    <GuildDialogCard
      heading={`Invite friends to ${guildName}`}
      description="Share this link with others to grant access to this server"
      onClose={onClose}
    >
      <div className="flex items-center gap-3 rounded bg-rail p-3">
        <div className="min-w-0 flex-1">
          <div className="mb-1 text-xs font-semibold text-gray-500 uppercase">Invite Link</div>
          <div className="truncate font-mono text-sm text-white">{link}</div>
        </div>
        <button
          type="button"
          onClick={() => {
            void copyText(link).then((copied) => {
              outcome.show(copied ? 'copied' : 'failed');
            });
          }}
          className="shrink-0 rounded bg-accent px-4 py-2 font-semibold text-white hover:bg-accent-strong"
        >
          {outcome.value === null ? 'Copy' : LABELS[outcome.value]}
        </button>
      </div>
      <p className="mt-4 text-xs text-gray-500">This link never expires and has unlimited uses</p>
    </GuildDialogCard>
  );
}

/**
 * The latest copy's outcome, which each `show` puts up for 2000 ms on a timer of its own; later
 * shows cancel no earlier timer, so the first one to fire clears it. Timers die with the view, and
 * a copy that settles after it shows nothing.
 */
function useCopyOutcome() {
  const [value, setValue] = useState<CopyOutcome | null>(null);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const open = useRef(true);

  useEffect(() => {
    const pending = timers.current;
    open.current = true;
    return () => {
      open.current = false;
      for (const timer of pending) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  const show = (outcome: CopyOutcome) => {
    if (!open.current) return;
    setValue(outcome);
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      setValue(null);
    }, COPIED_MS);
    timers.current.add(timer);
  };

  return { value, show };
}
