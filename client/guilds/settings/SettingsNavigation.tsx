import { Ban, Info, List, LogOut, type LucideIcon, Mail, Shield, Smile, Trash2, Users } from 'lucide-react';
import { SettingsNavItem, navEntryLayout } from './SettingsNavItem';

export type SettingsTab = 'overview' | 'categories' | 'roles' | 'emojis' | 'members' | 'invites' | 'bans';

export interface SettingsNavigationProps {
  /** The name in the guild record, so it changes only when an edit is saved. */
  readonly guildName: string;
  readonly activeTab: SettingsTab;
  readonly onSelect: (tab: SettingsTab) => void;
  /** "Leave Server", shown only when given. */
  readonly onLeave?: (() => void) | undefined;
}

export function SettingsNavigation({ guildName, activeTab, onSelect, onLeave }: SettingsNavigationProps) {
  const item = (tab: SettingsTab, label: string, icon: LucideIcon) => (
    <SettingsNavItem
      icon={icon}
      label={label}
      isActive={activeTab === tab}
      onClick={() => {
        onSelect(tab);
      }}
    />
  );

  return (
    <nav aria-label="Server settings" className="flex w-70 shrink-0 flex-col border-r border-rail bg-panel px-4 py-8">
      <div className="mb-6 px-2">
        <h2 className="text-xs font-bold tracking-wider text-gray-500 uppercase">VELTO SETTINGS</h2>
        <p className="truncate text-lg font-bold text-white">{guildName}</p>
      </div>
      <ul className="min-h-0 flex-1 space-y-1 overflow-y-auto">
        <li>{item('overview', 'Overview', Info)}</li>
        <li>{item('categories', 'Categories', List)}</li>
        <li>{item('roles', 'Roles', Shield)}</li>
        <Divider />
        <SectionHeading text="Costomization" />
        <li>{item('emojis', 'Emojis', Smile)}</li>
        <Divider />
        <SectionHeading text="User Management" />
        <li>{item('members', 'Members', Users)}</li>
        <li>{item('invites', 'Invites', Mail)}</li>
        <li>{item('bans', 'Bans', Ban)}</li>
        <Divider />
        <li>
          {/* There is no request that deletes a guild. */}
          <button type="button" className={`${navEntryLayout} text-red-400 hover:bg-settings-line`}>
            <Trash2 size={20} className="shrink-0" />
            <span className="truncate">Delete Server</span>
          </button>
        </li>
        {onLeave !== undefined && (
          <li>
            <button
              type="button"
              onClick={onLeave}
              className={`${navEntryLayout} text-red-400 hover:bg-settings-line`}
            >
              <LogOut size={20} className="shrink-0" />
              <span className="truncate">Leave Server</span>
            </button>
          </li>
        )}
      </ul>
    </nav>
  );
}

function Divider() {
  return <li role="separator" className="my-4 h-px bg-settings-line" />;
}

function SectionHeading({ text }: { readonly text: string }) {
  return <li className="mb-2 px-2 text-xs font-bold text-gray-500 uppercase">{text}</li>;
}
