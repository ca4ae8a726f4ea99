import { Bell, Settings, Volume2, VolumeX } from 'lucide-react';
import type { ReactNode } from 'react';
import { InitialDisc } from '../ui/InitialDisc';

export interface UserBarProps {
  readonly username: string;
  readonly soundEnabled: boolean;
  readonly onToggleSound: () => void;
  readonly onRequestNotifications: () => void;
  readonly onSignOut: () => void;
}

/** The signed-in user at the foot of the home sidebar, with the account's buttons. */
export function UserBar({ username, soundEnabled, onToggleSound, onRequestNotifications, onSignOut }: UserBarProps) {
  const soundLabel = soundEnabled ? 'Mute sounds' : 'Unmute sounds';
  return (
    <div className="flex h-14 shrink-0 items-center gap-2 bg-rail px-2">
      <InitialDisc name={username} />
      <div className="min-w-0 flex-1">
        <div className="truncate text-sm font-semibold text-white">{username}</div>
        <div className="text-xs text-gray-400">Online</div>
      </div>
      <BarButton label={soundLabel} tooltip={soundLabel} onClick={onToggleSound}>
        {soundEnabled ? <Volume2 size={18} /> : <VolumeX size={18} />}
      </BarButton>
      <BarButton
        label="Enable Desktop Notifications"
        tooltip="Enable Desktop Notifications"
        onClick={onRequestNotifications}
      >
        <Bell size={18} />
      </BarButton>
      <BarButton label="Sign out" onClick={onSignOut}>
        <Settings size={18} />
      </BarButton>
    </div>
  );
}

interface BarButtonProps {
  readonly label: string;
  /** Shown on hover; the sign-out gear has none. */
  readonly tooltip?: string;
  readonly onClick: () => void;
  readonly children: ReactNode;
}

function BarButton({ label, tooltip, onClick, children }: BarButtonProps) {
  return (
    <button
      type="button"
      aria-label={label}
      title={tooltip}
      onClick={onClick}
      className="rounded p-1.5 text-gray-400 hover:bg-raised hover:text-white"
    >
      {children}
    </button>
  );
}
