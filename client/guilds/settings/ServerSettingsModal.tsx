import { X } from 'lucide-react';
import { useState } from 'react';
import type { Guild, Id, Member } from '../../relay/protocol';
import type { GuildDispatch, SettingsSave } from '../state/guildState';
import { boardColumns } from './boardColumns';
import { CategoriesTab } from './CategoriesTab';
import { MembersTab } from './members/MembersTab';
import { OverviewTab } from './OverviewTab';
import { type OverviewEdits, overviewEditsOf, overviewUpdate } from './overviewEdits';
import { RolesTab } from './roles/RolesTab';
import { SettingsNavigation, type SettingsTab } from './SettingsNavigation';

export interface ServerSettingsModalProps {
  /** Looked up afresh on every draw, so the relay's changes show at once. */
  readonly guild: Guild;
  readonly members: readonly Member[];
  /** How the overview's last save stands. */
  readonly saveOutcome?: SettingsSave['outcome'] | undefined;
  /** Asks to confirm leaving the guild; absent where leaving is not offered. */
  readonly onLeave?: (() => void) | undefined;
  /** The settings' operations; the overview's "updateGuild" changes the client's copy at once. */
  readonly dispatch: GuildDispatch;
  readonly onClose: () => void;
}

const FILLS_HEIGHT: ReadonlySet<SettingsTab> = new Set(['categories', 'members']);

/**
 * The full-window settings of one guild. The edits and the category form live here so that they
 * survive switching tabs; they are dropped with the modal. Escape is deliberately not a way out.
 */
export function ServerSettingsModal(props: ServerSettingsModalProps) {
  // Another guild gets settings of its own, starting afresh, so nothing typed for one guild is ever
  // saved onto another when the active guild changes while they are open.
  return <GuildSettings key={props.guild.id} {...props} />;
}

function GuildSettings({ guild, members, saveOutcome, onLeave, dispatch, onClose }: ServerSettingsModalProps) {
  const [activeTab, setActiveTab] = useState<SettingsTab>('overview');
  const [edits, setEdits] = useState<OverviewEdits>(() => overviewEditsOf(guild));
  const [newName, setNewName] = useState('');
  const [isCreating, setIsCreating] = useState(false);

  const edit = (field: keyof OverviewEdits) => (value: string) => {
    setEdits((current) => ({ ...current, [field]: value }));
  };

  const createCategory = () => {
    const name = newName.trim();
    if (name === '') return;
    dispatch({ type: 'createCategory', guildId: guild.id, name });
    setNewName('');
    setIsCreating(false);
  };

  const deleteCategory = (categoryId: Id) => {
    dispatch({ type: 'deleteCategory', guildId: guild.id, categoryId });
  };

  const content = () => {
    switch (activeTab) {
      case 'overview':
        return (
          <OverviewTab
            serverName={edits.serverName}
            setServerName={edit('serverName')}
            description={edits.description}
            setDescription={edit('description')}
            systemChannelId={edits.systemChannelId}
            setSystemChannelId={edit('systemChannelId')}
            channels={guild.channels ?? []}
            saveOutcome={saveOutcome}
            onSave={() => {
              dispatch({ type: 'updateGuild', guild: overviewUpdate(guild, edits) });
            }}
          />
        );
      case 'categories':
        return (
          <CategoriesTab
            categories={boardColumns(guild)}
            isCreating={isCreating}
            setIsCreating={setIsCreating}
            newName={newName}
            setNewName={setNewName}
            onCreate={createCategory}
            onDelete={deleteCategory}
          />
        );
      case 'roles':
        return <RolesTab guild={guild} dispatch={dispatch} />;
      case 'members':
        return <MembersTab guild={guild} members={members} dispatch={dispatch} />;
      case 'emojis':
      case 'invites':
      case 'bans':
        return <ComingSoon />;
    }
  };

  return (
    <div role="dialog" aria-label="Server settings" className="fixed inset-0 z-50 flex animate-fade-in bg-page">
      <SettingsNavigation guildName={guild.name} activeTab={activeTab} onSelect={setActiveTab} onLeave={onLeave} />
      <div className="flex min-w-0 flex-1 flex-col bg-page">
        <div className="flex justify-end pt-8 pr-8">
          <button
            type="button"
            aria-label="Close"
            onClick={onClose}
            className="group flex flex-col items-center gap-1 text-gray-400 hover:text-white"
          >
            <span className="flex size-9 items-center justify-center rounded-full border-2 border-gray-400 group-hover:border-white">
              <X size={20} />
            </span>
            <span className="text-xs font-semibold">ESC</span>
          </button>
        </div>
        <div className="min-h-0 flex-1 overflow-y-auto px-10 pb-10">
          {/* The board and the member list fill the height: they scroll inside it rather than with the page. */}
          <div className={`mx-auto max-w-192 ${FILLS_HEIGHT.has(activeTab) ? 'h-full' : ''}`}>{content()}</div>
        </div>
      </div>
    </div>
  );
}

function ComingSoon() {
  return (
    <div className="py-20 text-center">
      <h2 className="text-2xl font-bold text-white">Coming Soon</h2>
      <p className="mt-2 text-gray-400">This setting is not yet implemented.</p>
    </div>
  );
}
