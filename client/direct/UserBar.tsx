import { Settings } from 'lucide-react';
import { InitialDisc } from './InitialDisc';

export interface UserBarProps {
  readonly username: string;
  readonly onSignOut: () => void;
}

/** The signed-in user at the foot of the home sidebar, with the account's buttons. */
export function UserBar({ username, onSignOut }: UserBarProps) {
  return (
    <div className="flex h-14 items-center gap-2 bg-rail px-2">
      <InitialDisc name={username} />
      <div className="min-w-0 flex-1">
        <div className="truncate text-sm font-semibold text-white">{username}</div>
        <div className="text-xs text-gray-400">Online</div>
      </div>
      <button
        type="button"
        aria-label="Sign out"
        onClick={onSignOut}
        className="rounded p-1.5 text-gray-400 hover:bg-raised hover:text-white"
      >
        <Settings size={18} />
      </button>
    </div>
  );
}
