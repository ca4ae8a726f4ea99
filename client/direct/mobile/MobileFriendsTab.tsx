import { Check, Send, X } from 'lucide-react';
import type { ReactNode } from 'react';
import type { Id } from '../../relay/protocol';
import type { FriendLists } from '../friendLists';
import { FRIEND_FILTERS, type FriendFilter, type FriendRow, friendRows } from './friendRows';
import { PresenceDisc } from './PresenceDisc';

export interface MobileFriendsTabProps {
  readonly friends: FriendLists;
  readonly filter: FriendFilter;
  readonly onFilter: (filter: FriendFilter) => void;
  readonly onMessage: (username: string) => void;
  readonly onAccept: (requestId: Id) => void;
  readonly onReject: (requestId: Id) => void;
}

const LABELS: Record<FriendFilter, string> = { online: 'Online', all: 'All', pending: 'Pending' };

/** The friends tab of the mobile home list: a filter bar over the filter's rows. */
export function MobileFriendsTab({ friends, filter, onFilter, onMessage, onAccept, onReject }: MobileFriendsTabProps) {
  const rows = friendRows(friends, filter);
  const pendingCount = friends.pending.length;

  return (
    <>
      <div className="mb-4 flex gap-4 border-b border-rail px-2">
        {FRIEND_FILTERS.map((name) => (
          <button
            key={name}
            type="button"
            aria-pressed={filter === name}
            onClick={() => {
              onFilter(name);
            }}
            className={`border-b-2 pb-2 text-sm font-medium transition-colors ${
              filter === name ? 'border-accent text-white' : 'border-transparent text-gray-400'
            }`}
          >
            {LABELS[name]}
            {name === 'pending' && pendingCount > 0 && <span className="ml-1 text-red-400">({pendingCount})</span>}
          </button>
        ))}
      </div>

      {rows.length === 0 ? (
        <p className="mt-10 text-center text-sm text-gray-500">No friends found.</p>
      ) : (
        <ul className="flex flex-col gap-2">
          {rows.map((row, index) => (
            // Presence events may list a name twice; rows hold no state, so the position keys them.
            <li key={index} className="flex items-center gap-3 rounded-md bg-raised/50 p-2">
              <PresenceDisc name={row.name} online={row.online} className="text-gray-300" />
              <div className="min-w-0 flex-1">
                <div className="font-medium wrap-anywhere text-gray-200">{row.name}</div>
                <div className="text-xs text-gray-500">{row.online ? 'Online' : 'Offline'}</div>
              </div>
              <RowActions row={row} onMessage={onMessage} onAccept={onAccept} onReject={onReject} />
            </li>
          ))}
        </ul>
      )}
    </>
  );
}

interface RowActionsProps extends Pick<MobileFriendsTabProps, 'onMessage' | 'onAccept' | 'onReject'> {
  readonly row: FriendRow;
}

function RowActions({ row, onMessage, onAccept, onReject }: RowActionsProps) {
  const { requestId } = row;
  if (requestId === undefined) {
    return (
      <RoundButton
        label="Message"
        onClick={() => {
          onMessage(row.name);
        }}
      >
        <Send size={18} className="text-gray-400 group-hover:text-white" />
      </RoundButton>
    );
  }
  return (
    <div className="flex gap-2">
      <RoundButton
        label="Accept"
        onClick={() => {
          onAccept(requestId);
        }}
      >
        <Check size={18} className="text-green-400" />
      </RoundButton>
      <RoundButton
        label="Ignore"
        onClick={() => {
          onReject(requestId);
        }}
      >
        <X size={18} className="text-red-400" />
      </RoundButton>
    </div>
  );
}

function RoundButton({ label, onClick, children }: { label: string; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      aria-label={label}
      onClick={onClick}
      className="group flex shrink-0 items-center justify-center rounded-full bg-avatar p-2"
    >
      {children}
    </button>
  );
}
