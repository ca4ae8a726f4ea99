import { useEffect, useRef, useState } from 'react';
import { GuildDialogCard } from './GuildDialogCard';
import { inviteCode, inviteLink } from './inviteLinks';

export interface InviteDialogProps {
  readonly guildId: string | null;
  readonly guildName: string;
  readonly onClose: () => void;
}

const COPIED_MS = 2000;

/** Shows the guild's invite link and copies it. */
export function InviteDialog({ guildId, guildName, onClose }: InviteDialogProps) {
  const link = inviteLink(inviteCode(guildId ?? ''));
  const copied = useCopiedFlag();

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
            writeToClipboard(link);
            copied.set();
          }}
          className="shrink-0 rounded bg-accent px-4 py-2 font-semibold text-white hover:bg-accent-strong"
        >
          {copied.value ? 'Copied!' : 'Copy'}
        </button>
      </div>
      <p className="mt-4 text-xs text-gray-500">This link never expires and has unlimited uses</p>
    </GuildDialogCard>
  );
}

/**
 * A flag that each `set` raises for 2000 ms on a timer of its own; later sets cancel no earlier
 * timer, so the first one to fire lowers the flag. Timers die with the view.
 */
function useCopiedFlag() {
  const [value, setValue] = useState(false);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  useEffect(() => {
    const pending = timers.current;
    return () => {
      for (const timer of pending) clearTimeout(timer);
      pending.clear();
    };
  }, []);

  const set = () => {
    setValue(true);
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      setValue(false);
    }, COPIED_MS);
    timers.current.add(timer);
  };

  return { value, set };
}

// Not awaited and never reported: the link stays on screen to copy by hand.
function writeToClipboard(text: string) {
  try {
    navigator.clipboard.writeText(text).catch(ignore);
  } catch {
    // A page that is not a secure context has no clipboard at all.
  }
}

const ignore = () => undefined;
