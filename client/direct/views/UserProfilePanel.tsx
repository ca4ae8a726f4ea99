import { X } from 'lucide-react';
import { type ReactNode, useMemo } from 'react';
import { BlurredOverlay } from '../../ui/BlurredOverlay';
import { settings } from '../../settings';
import type { EntryHead } from '../messageEntry';
import { profileStats } from './profileStats';

export interface UserProfilePanelProps {
  readonly username: string;
  /** Every direct entry held. */
  readonly messages: readonly EntryHead[];
  readonly onClose: () => void;
  /** The safety number shared with the user, where there is one. */
  readonly safetyNumber?: ReactNode;
  /** For the own profile on a relay that received the password: say that it could read the key. */
  readonly relayReadsKey?: boolean;
}

// Users are named after the relay they meet on, as in an address.
const relayHost = new URL(settings.relayEndpoint).hostname;

/** A user's card over the desktop layout: name, address and message counts. */
export function UserProfilePanel({ username, messages, onClose, safetyNumber, relayReadsKey = false }: UserProfilePanelProps) {
  const { total, sent } = useMemo(() => profileStats(messages, username), [messages, username]);
  const [initial = ''] = username;
  return (
    <BlurredOverlay fill="bg-panel" label={{ text: username }} onClose={onClose}>
      <div className="relative flex items-center gap-4 p-6 pb-16">
        <button
          type="button"
          aria-label="Close"
          onClick={onClose}
          className="absolute top-4 right-4 text-gray-400 hover:text-white"
        >
          <X size={24} />
        </button>
        <div className="flex size-20 shrink-0 items-center justify-center rounded-full bg-avatar text-3xl font-semibold text-white">
          {initial.toUpperCase()}
        </div>
        <div className="min-w-0">
          <h2 className="mb-1 text-2xl font-bold wrap-anywhere text-white">{username}</h2>
          <p className="text-sm wrap-anywhere text-gray-400">{`${username}@${relayHost}`}</p>
        </div>
      </div>
      <div className="border-b border-rail px-6">
        <span className="inline-block border-b-2 border-accent px-4 py-3 font-medium text-white">Profile</span>
      </div>
      <div className="space-y-4 p-6">
        {relayReadsKey && (
          <p className="rounded bg-rail p-3 text-sm text-white">
            This relay can read your security key: it receives your password. Use a relay that supports protected
            sign-in.
          </p>
        )}
        <section>
          <h3 className="mb-3 text-xs font-semibold text-gray-400 uppercase">Message Stats</h3>
          <div className="grid grid-cols-2 gap-3">
            <StatBox value={total} label="Total Messages" />
            <StatBox value={sent} label="Messages Sent" />
          </div>
        </section>
        {safetyNumber}
        <section>
          <h3 className="mb-2 text-xs font-semibold text-gray-400 uppercase">Member Since</h3>
          <div className="rounded bg-rail p-3 text-sm text-white">Unknown</div>
        </section>
      </div>
    </BlurredOverlay>
  );
}

function StatBox({ value, label }: { value: number; label: string }) {
  return (
    <div className="rounded bg-rail p-3">
      <div className="text-2xl font-bold text-white">{value}</div>
      <div className="text-xs text-gray-400">{label}</div>
    </div>
  );
}
