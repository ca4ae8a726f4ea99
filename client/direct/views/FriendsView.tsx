import { Check, Send, Users, X } from 'lucide-react';
import { type ReactNode, useState } from 'react';
import type { Friend, FriendRequest, Id } from '../../relay/protocol';
import type { FriendLists } from '../friendLists';
import { type FriendsTab, tabEntries } from '../friends/friendsTab';

export interface FriendsViewProps {
  readonly friends: FriendLists;
  readonly onMessage: (username: string) => void;
  readonly onRemove: (username: string) => void;
  readonly onAccept: (requestId: Id) => void;
  readonly onReject: (requestId: Id) => void;
  readonly onAddFriend: () => void;
}

const TABS: readonly FriendsTab[] = ['online', 'all', 'pending', 'blocked'];
const LABELS: Record<FriendsTab, string> = { online: 'Online', all: 'All', pending: 'Pending', blocked: 'Blocked' };
const HEADINGS: Record<FriendsTab, string> = {
  online: 'Online',
  all: 'All Friends',
  pending: 'Pending',
  blocked: 'Blocked',
};

/** The desktop main area for friends and friend requests; it opens on the online tab. */
export function FriendsView({ friends, onMessage, onRemove, onAccept, onReject, onAddFriend }: FriendsViewProps) {
  const [current, setCurrent] = useState<FriendsTab>('online');
  const pendingCount = friends.pending.length;

  let rows: ReactNode[];
  if (current === 'pending') {
    rows = tabEntries(friends, 'pending').map((request) => (
      <RequestRow key={request.id} request={request} onAccept={onAccept} onReject={onReject} />
    ));
  } else {
    rows = tabEntries(friends, current).map((friend, index) => (
      // Presence events may list a name twice, so the name alone is no key.
      <FriendRow
        key={`${friend.username}#${String(index)}`}
        friend={friend}
        onMessage={onMessage}
        onRemove={onRemove}
      />
    ));
  }

  return (
    <section aria-label="Friends" className="flex min-w-0 flex-1 flex-col bg-page">
      <header className="flex h-12 shrink-0 items-center border-b border-rail px-8 shadow-sm">
        <Users size={24} className="shrink-0 text-gray-400" />
        <h2 className="ml-2 font-bold text-white">Friends</h2>
        <div role="tablist" className="ml-8 flex items-center gap-6">
          {TABS.map((tab) => (
            <button
              key={tab}
              type="button"
              role="tab"
              aria-selected={tab === current}
              onClick={() => {
                setCurrent(tab);
              }}
              className={`flex items-center text-sm font-medium ${
                tab === current ? 'text-white' : 'text-gray-400 hover:text-gray-200'
              }`}
            >
              {LABELS[tab]}
              {tab === 'pending' && pendingCount > 0 && (
                <span className="ml-1 rounded-full bg-red-500 px-1.5 py-0.5 text-xs text-white">{pendingCount}</span>
              )}
            </button>
          ))}
          <button
            type="button"
            onClick={onAddFriend}
            className="rounded bg-accent px-2 py-0.5 text-sm font-medium text-white hover:bg-accent-strong"
          >
            Add Friend
          </button>
        </div>
      </header>
      <div role="tabpanel" className="min-h-0 flex-1 overflow-y-auto p-8">
        <h3 className="mb-8 text-xs font-semibold text-gray-400 uppercase">
          {current === 'blocked' ? HEADINGS[current] : `${HEADINGS[current]} — ${String(rows.length)}`}
        </h3>
        {rows.length === 0 ? (
          <p className="my-12 text-center text-gray-500">No friends to show... yet!</p>
        ) : (
          <ul className="space-y-2">{rows}</ul>
        )}
      </div>
    </section>
  );
}

function FriendRow({
  friend,
  onMessage,
  onRemove,
}: {
  friend: Friend;
  onMessage: (username: string) => void;
  onRemove: (username: string) => void;
}) {
  const online = friend.online === true;
  return (
    <EntryRow disc={friend.username} online={online} name={friend.username} status={online ? 'Online' : 'Offline'}>
      <RowButton
        label="Message"
        hoverColour="hover:text-white"
        onClick={() => {
          onMessage(friend.username);
        }}
      >
        <Send size={18} />
      </RowButton>
      <RowButton
        label="Remove Friend"
        hoverColour="hover:text-red-400"
        onClick={() => {
          onRemove(friend.username);
        }}
      >
        <X size={18} />
      </RowButton>
    </EntryRow>
  );
}

function RequestRow({
  request,
  onAccept,
  onReject,
}: {
  request: FriendRequest;
  onAccept: (requestId: Id) => void;
  onReject: (requestId: Id) => void;
}) {
  return (
    <EntryRow
      disc={request.username || request.sender || '?'}
      online={false}
      name={request.sender ?? request.username ?? ''}
      status="Incoming Friend Request"
    >
      <RowButton
        label="Accept"
        hoverColour="hover:text-green-400"
        onClick={() => {
          onAccept(request.id);
        }}
      >
        <Check size={20} />
      </RowButton>
      <RowButton
        label="Ignore"
        hoverColour="hover:text-red-400"
        onClick={() => {
          onReject(request.id);
        }}
      >
        <X size={20} />
      </RowButton>
    </EntryRow>
  );
}

interface EntryRowProps {
  /** The text whose first character the disc shows. */
  readonly disc: string;
  readonly online: boolean;
  readonly name: string;
  readonly status: string;
  /** The row's buttons, shown while the pointer is over the row. */
  readonly children: ReactNode;
}

function EntryRow({ disc, online, name, status, children }: EntryRowProps) {
  // A whole code point, so a name that starts with an emoji shows that emoji rather than half of it.
  const [initial = '?'] = disc;
  return (
    <li className="group flex items-center justify-between rounded border-t border-panel p-2.5 hover:border-transparent hover:bg-raised">
      <div className="flex min-w-0 items-center gap-3">
        <div className="relative flex size-8 shrink-0 items-center justify-center rounded-full bg-avatar font-semibold text-white">
          <span aria-hidden>{initial.toUpperCase()}</span>
          <span
            className={`absolute -right-0.5 -bottom-0.5 size-3 rounded-full border-2 border-panel ${online ? 'bg-accent' : 'bg-offline'}`}
          />
        </div>
        <div className="min-w-0">
          <p className="font-medium wrap-anywhere text-white">{name}</p>
          <p className="text-xs text-gray-400">{status}</p>
        </div>
      </div>
      <div className="flex shrink-0 gap-2 opacity-0 group-focus-within:opacity-100 group-hover:opacity-100">{children}</div>
    </li>
  );
}

interface RowButtonProps {
  readonly label: string;
  /** The icon's colour while the pointer is over the button. */
  readonly hoverColour: string;
  readonly onClick: () => void;
  readonly children: ReactNode;
}

function RowButton({ label, hoverColour, onClick, children }: RowButtonProps) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      onClick={onClick}
      className={`rounded-full bg-avatar p-2 text-gray-400 ${hoverColour}`}
    >
      {children}
    </button>
  );
}
