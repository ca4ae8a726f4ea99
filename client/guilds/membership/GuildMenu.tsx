import { LogOut } from 'lucide-react';
import { useEffect } from 'react';
import { createPortal } from 'react-dom';

export interface GuildMenuProps {
  /** The pointer's position in the window, where the menu's top-left corner goes. */
  readonly x: number;
  readonly y: number;
  readonly guildName: string;
  readonly onLeave: () => void;
  /** A click anywhere else, or Escape. */
  readonly onClose: () => void;
}

/**
 * A guild's context menu on the rail. Drawn into the document body so that no transformed
 * ancestor can shift its fixed position away from the pointer.
 */
export function GuildMenu({ x, y, guildName, onLeave, onClose }: GuildMenuProps) {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onClose();
    };
    window.addEventListener('click', onClose);
    window.addEventListener('keydown', onKeyDown);
    return () => {
      window.removeEventListener('click', onClose);
      window.removeEventListener('keydown', onKeyDown);
    };
  }, [onClose]);

  return createPortal(
    <div
      role="menu"
      aria-label={guildName}
      className="fixed z-50 max-w-80 min-w-48 rounded border border-settings-line bg-panel p-2 shadow-lg"
      style={{ left: x, top: y }}
    >
      <button
        type="button"
        role="menuitem"
        onClick={(event) => {
          // The window's own click handler would otherwise see this click as one outside.
          event.stopPropagation();
          onLeave();
        }}
        className="flex w-full items-center gap-2 rounded px-2 py-1.5 text-left text-sm text-red-400 hover:bg-red-500 hover:text-white"
      >
        <LogOut size={16} className="shrink-0" />
        <span className="min-w-0 flex-1 truncate">Leave Server</span>
      </button>
    </div>,
    document.body,
  );
}
