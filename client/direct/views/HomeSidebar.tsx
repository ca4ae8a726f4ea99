import { House, Plus, Users } from 'lucide-react';
import type { ReactNode } from 'react';
import { askText } from '../../platform/dialogs';
import { InitialDisc } from '../../ui/InitialDisc';
import { UserBar, type UserBarProps } from '../UserBar';

export interface HomeSidebarProps extends UserBarProps {
  readonly conversations: readonly string[];
  readonly activeConvo: string | null;
  /** "Home": closes the open conversation. */
  readonly onHome: () => void;
  /** "Friends": the friends view in place of any open conversation. */
  readonly onShowFriends: () => void;
  /** A name typed into the "+" prompt; never blank. */
  readonly onOpenConversation: (name: string) => void;
  /** A row of the conversation list. */
  readonly onSelectConversation: (name: string) => void;
}

/** The desktop column beside the server rail while no guild is selected. */
export function HomeSidebar({
  conversations,
  activeConvo,
  onHome,
  onShowFriends,
  onOpenConversation,
  onSelectConversation,
  ...userBar
}: HomeSidebarProps) {
  const askForName = () => {
    const name = askText('Enter username to chat with:');
    if (name) onOpenConversation(name);
  };

  return (
    // The column does not scroll: a long list pushes the user bar out of view.
    <nav
      aria-label="Direct messages"
      className="flex w-60 shrink-0 flex-col overflow-hidden border-r border-rail bg-panel"
    >
      <div className="space-y-0.5 p-2">
        <PlaceButton icon={<House size={20} />} label="Home" tooltip="Home (ESC)" onClick={onHome} />
        <PlaceButton icon={<Users size={20} />} label="Friends" onClick={onShowFriends} />
      </div>
      <div className="mt-4 flex items-center justify-between px-4 py-2">
        <h2 className="text-xs font-semibold text-gray-400 uppercase">Conversations</h2>
        <button
          type="button"
          aria-label="New conversation"
          onClick={askForName}
          className="text-gray-400 hover:text-white"
        >
          <Plus size={16} />
        </button>
      </div>
      <ul className="space-y-0.5">
        {conversations.map((name) => (
          <li key={name} className="mx-2">
            <ConversationRow
              name={name}
              active={name === activeConvo}
              onClick={() => {
                onSelectConversation(name);
              }}
            />
          </li>
        ))}
      </ul>
      <UserBar {...userBar} />
    </nav>
  );
}

interface PlaceButtonProps {
  readonly icon: ReactNode;
  readonly label: string;
  readonly tooltip?: string;
  readonly onClick: () => void;
}

function PlaceButton({ icon, label, tooltip, onClick }: PlaceButtonProps) {
  return (
    <button
      type="button"
      title={tooltip}
      onClick={onClick}
      className="flex w-full items-center gap-3 rounded px-2 py-2 font-medium text-gray-300 hover:bg-hover hover:text-white"
    >
      {icon}
      {label}
    </button>
  );
}

function ConversationRow({ name, active, onClick }: { name: string; active: boolean; onClick: () => void }) {
  const colours = active ? 'bg-raised text-white' : 'text-gray-300 hover:bg-raised hover:text-white';
  return (
    <button
      type="button"
      aria-current={active ? 'page' : undefined}
      onClick={onClick}
      className={`flex w-full items-center gap-3 rounded p-2 text-left font-medium ${colours}`}
    >
      <InitialDisc name={name} />
      <span className="min-w-0 truncate">{name}</span>
    </button>
  );
}
