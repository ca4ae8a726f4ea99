import { createPortal } from 'react-dom';
import type { Role } from '../../relay/protocol';

export interface RoleMenuProps {
  /** The pointer's position in the window, where the menu's top-left corner goes. */
  readonly x: number;
  readonly y: number;
  readonly roles: readonly Role[];
  readonly holds: (role: Role) => boolean;
  readonly onChoose: (role: Role) => void;
}

/**
 * The roles of a guild, each marked when the chosen member holds it. Drawn into the document body
 * so that no transformed ancestor can shift its fixed position away from the pointer.
 */
export function RoleMenu({ x, y, roles, holds, onChoose }: RoleMenuProps) {
  return createPortal(
    <div
      role="menu"
      aria-label="Manage Roles"
      className="fixed z-50 max-w-80 min-w-40 rounded border border-settings-line bg-panel p-2 shadow-lg"
      style={{ left: x, top: y }}
    >
      <div className="mb-1 px-2 py-1 text-xs font-bold text-gray-500 uppercase">Manage Roles</div>
      {roles.map((role, index) => {
        const held = holds(role);
        return (
          <button
            // Role ids may repeat in a hostile list; the position keeps keys apart.
            key={`${String(index)}:${String(role.id)}`}
            type="button"
            role="menuitemcheckbox"
            aria-checked={held}
            onClick={(event) => {
              // The window's own click handler would otherwise see this click as one outside.
              event.stopPropagation();
              onChoose(role);
            }}
            className="flex w-full items-center gap-2 rounded px-2 py-1.5 text-left text-sm text-gray-300 hover:bg-accent-alt hover:text-white"
          >
            <span className="size-3 shrink-0 rounded-full" style={{ backgroundColor: role.color }} />
            <span className="min-w-0 flex-1 truncate">{role.name}</span>
            {held && (
              <span aria-hidden className="text-xs text-white">
                ✓
              </span>
            )}
          </button>
        );
      })}
    </div>,
    document.body,
  );
}
