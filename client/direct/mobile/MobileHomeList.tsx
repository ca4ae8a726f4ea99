import { Bell, House, Plus, StickyNote, Users } from 'lucide-react';
import { type ReactNode, useState } from 'react';
import type { Id } from '../../relay/protocol';
import type { FriendLists } from '../friendLists';
import type { FriendFilter } from './friendRows';
import { MobileFriendsTab } from './MobileFriendsTab';
import { MobileNavItem } from './MobileNavItem';
import { PresenceDisc } from './PresenceDisc';

export interface MobileHomeListProps {
  readonly conversations: readonly string[];
  readonly friends: FriendLists;
  readonly onSelectConvo: (name: string) => void;
  readonly onNewDM: () => void;
  readonly onRequestNotifications: () => void;
  readonly onAccept: (requestId: Id) => void;
  readonly onReject: (requestId: Id) => void;
}

type Tab = 'home' | 'friends' | 'notes';

const TITLES: Record<Tab, string> = { home: 'Direct Messages', friends: 'Friends', notes: 'Notes' };

/** The narrow layout's home page: conversations, friends and notes behind three navigation rows. */
export function MobileHomeList({
  conversations,
  friends,
  onSelectConvo,
  onNewDM,
  onRequestNotifications,
  onAccept,
  onReject,
}: MobileHomeListProps) {
  const [tab, setTab] = useState<Tab>('home');
  // Kept here rather than in the tab, so that visiting another tab does not reset it.
  const [filter, setFilter] = useState<FriendFilter>('online');
  const navItem = (target: Tab, label: string, icon: ReactNode, badge?: number) => (
    <MobileNavItem
      icon={icon}
      label={label}
      isActive={tab === target}
      badge={badge}
      onClick={() => {
        setTab(target);
      }}
    />
  );

  return (
    <div className="relative flex h-full flex-col bg-panel">
      <header className="flex items-center justify-between px-4 py-5">
        <h1 className="text-[17px]/normal font-bold tracking-wide text-gray-100">{TITLES[tab]}</h1>
        <button
          type="button"
          title="Enable Notifications"
          onClick={onRequestNotifications}
          className="rounded-full p-2 text-gray-400 transition-colors hover:bg-raised hover:text-white"
        >
          <Bell size={20} />
        </button>
      </header>

      <nav className="mb-6 flex flex-col gap-1 px-2">
        {navItem('home', 'Home', <House size={22} />)}
        {navItem('friends', 'Friends', <Users size={22} />, friends.pending.length)}
        {navItem('notes', 'Notes', <StickyNote size={22} />)}
      </nav>
      <div className="mx-4 mb-2 h-px shrink-0 bg-rail" />

      <div className="min-h-0 flex-1 overflow-y-auto px-2 pb-4">
        {tab === 'home' && (
          <ConversationRows conversations={conversations} friends={friends} onSelect={onSelectConvo} />
        )}
        {tab === 'friends' && (
          <MobileFriendsTab
            friends={friends}
            filter={filter}
            onFilter={setFilter}
            onMessage={onSelectConvo}
            onAccept={onAccept}
            onReject={onReject}
          />
        )}
        {tab === 'notes' && <p className="p-4 text-center text-gray-500">Notes coming soon.</p>}
      </div>

      {tab === 'home' && (
        <button
          type="button"
          aria-label="New Message"
          onClick={onNewDM}
          className="absolute right-6 bottom-6 flex size-12 items-center justify-center rounded-full bg-accent shadow-lg transition hover:scale-105 hover:bg-accent-strong active:scale-95"
        >
          <Plus size={24} className="text-white" />
        </button>
      )}
    </div>
  );
}

interface ConversationRowsProps {
  readonly conversations: readonly string[];
  readonly friends: FriendLists;
  readonly onSelect: (name: string) => void;
}

function ConversationRows({ conversations, friends, onSelect }: ConversationRowsProps) {
  const online = new Set(friends.online.map((friend) => friend.username));
  return (
    <ul className="flex flex-col gap-1">
      {conversations.map((name, index) => (
        // Rows hold no state of their own, so the position is key enough even if a name repeats.
        <li key={index}>
          <button
            type="button"
            onClick={() => {
              onSelect(name);
            }}
            className="group flex w-full items-center gap-3 rounded-md p-2 text-left transition-colors hover:bg-raised active:bg-raised"
          >
            <PresenceDisc name={name} online={online.has(name)} className="text-gray-300 group-hover:text-white" />
            <span className="min-w-0 text-[15px]/normal font-medium wrap-anywhere text-gray-300 group-hover:text-white">
              {name}
            </span>
          </button>
        </li>
      ))}
    </ul>
  );
}
