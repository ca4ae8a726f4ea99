import { Trash2 } from 'lucide-react';
import { useState } from 'react';
import { askConfirm } from '../../../platform/dialogs';
import type { Guild, Role } from '../../../relay/protocol';
import type { GuildDispatch } from '../../state/guildState';
import { RoleEditor } from './RoleEditor';
import type { RoleCopy } from './roleCopy';

export interface RolesTabProps {
  readonly guild: Guild;
  readonly dispatch: GuildDispatch;
}

/**
 * The guild's roles with creation, editing and deletion. Every change goes to the relay; the list
 * changes only when the relay's event has updated the guild.
 */
export function RolesTab({ guild, dispatch }: RolesTabProps) {
  const [isCreating, setIsCreating] = useState(false);
  const [newRoleName, setNewRoleName] = useState('');
  const [editingRole, setEditingRole] = useState<RoleCopy | null>(null);

  const create = () => {
    const name = newRoleName.trim();
    if (name === '') return;
    dispatch({ type: 'createRole', guildId: guild.id, name });
    setNewRoleName('');
    setIsCreating(false);
  };

  const remove = (role: Role) => {
    if (askConfirm('Are you sure you want to delete this role?')) {
      dispatch({ type: 'deleteRole', guildId: guild.id, roleId: role.id });
    }
  };

  const save = (copy: RoleCopy) => {
    dispatch({ type: 'updateRole', guildId: guild.id, role: copy });
    setEditingRole(null);
  };

  return (
    <div className="flex h-full flex-col bg-settings-roles">
      <div className="flex items-center justify-between gap-4 border-b border-settings-line p-6">
        <div>
          <h2 className="mb-1 text-xl font-bold text-white">Roles</h2>
          <p className="text-sm text-gray-400">Use roles to group your guild members and assign permissions.</p>
        </div>
        <button
          type="button"
          onClick={() => {
            setIsCreating(true);
          }}
          className="shrink-0 rounded bg-accent-alt px-4 py-2 font-medium text-white hover:bg-accent-alt-strong"
        >
          Create Role
        </button>
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto p-6">
        {isCreating && (
          <div className="mb-4 rounded border border-settings-line bg-settings-raised p-4">
            <input
              type="text"
              aria-label="New role name"
              placeholder="New Role Name"
              autoFocus
              value={newRoleName}
              onChange={(event) => {
                setNewRoleName(event.target.value);
              }}
              className="mb-2 w-full rounded border border-settings-line bg-settings-field p-2 text-white outline-none focus:border-accent-alt"
            />
            <div className="flex justify-end gap-2">
              <button
                type="button"
                onClick={() => {
                  setIsCreating(false);
                }}
                className="text-gray-400 hover:text-white"
              >
                Cancel
              </button>
              <button type="button" onClick={create} className="rounded bg-accent-alt px-3 py-1 text-white">
                Create
              </button>
            </div>
          </div>
        )}
        <ul className="space-y-2">
          {(guild.roles ?? []).map((role, index) => (
            // Role ids may repeat in a hostile list; the position keeps keys apart.
            <li
              key={`${String(index)}:${String(role.id)}`}
              className="group flex items-center justify-between gap-4 rounded bg-settings-raised p-4"
            >
              <div className="flex min-w-0 items-center gap-4">
                <span className="size-4 shrink-0 rounded-full" style={{ backgroundColor: role.color }} />
                <span className="min-w-0 truncate font-medium" style={{ color: role.color }}>
                  {role.name}
                </span>
                {role.hoist === 1 && (
                  <span className="rounded bg-settings-field px-2 py-0.5 text-xs text-gray-400">Hoisted</span>
                )}
              </div>
              {/* Revealed by the pointer, and by the keyboard once focus reaches either button. */}
              <div className="flex shrink-0 gap-2 opacity-0 group-hover:opacity-100 focus-within:opacity-100">
                <button
                  type="button"
                  onClick={() => {
                    setEditingRole({ ...role });
                  }}
                  className="rounded bg-settings-field p-2 text-gray-400 hover:text-white"
                >
                  Edit
                </button>
                <button
                  type="button"
                  aria-label="Delete role"
                  onClick={() => {
                    remove(role);
                  }}
                  className="rounded bg-settings-field p-2 text-red-400 hover:text-red-300"
                >
                  <Trash2 size={16} />
                </button>
              </div>
            </li>
          ))}
        </ul>
      </div>
      {editingRole && (
        <RoleEditor
          role={editingRole}
          onCancel={() => {
            setEditingRole(null);
          }}
          onSave={save}
        />
      )}
    </div>
  );
}
