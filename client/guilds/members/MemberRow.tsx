import type { MouseEvent } from 'react';
import { InitialDisc } from '../../ui/InitialDisc';
import { type MemberEntry, isOnline } from './memberGroups';

export interface MemberRowProps {
  readonly entry: MemberEntry;
  readonly onClick: () => void;
  readonly onContextMenu: (event: MouseEvent) => void;
}

/** One member: initial disc with a presence dot, the name in its role colour, the top role under it. */
export function MemberRow({ entry: { member, topRole, colour }, onClick, onContextMenu }: MemberRowProps) {
  const online = isOnline(member);
  const dotColour = online ? 'bg-green-500' : 'bg-gray-500';
  return (
    <button
      type="button"
      onClick={onClick}
      onContextMenu={onContextMenu}
      className="flex w-full items-center gap-2 rounded px-2 py-1.5 text-left hover:bg-hover"
    >
      <div className="relative shrink-0 text-sm">
        <div className={online ? undefined : 'opacity-50'}>
          <InitialDisc name={member.username === '' ? '?' : member.username} />
        </div>
        <span
          data-presence={online ? 'online' : 'offline'}
          className={`absolute -right-0.5 -bottom-0.5 size-3 rounded-full border-2 border-panel ${dotColour}`}
        />
      </div>
      <div className="min-w-0 flex-1">
        {/* Role colours are chosen by other users: they reach the page only as a style value. */}
        <div
          className={`truncate text-sm font-medium ${online ? '' : 'text-member-muted'}`}
          style={online ? { color: colour } : undefined}
        >
          {member.username}
        </div>
        {topRole && <div className="truncate text-xs text-gray-500">{topRole.name}</div>}
      </div>
    </button>
  );
}
