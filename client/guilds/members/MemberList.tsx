import { useEffect, useMemo, useState, type MouseEvent } from 'react';
import { type Guild, type Id, type Member, type Role, memberUserId } from '../../relay/protocol';
import { sameId } from '../state/ids';
import { type MemberEntry, holdsRole, memberGroups } from './memberGroups';
import { VirtualList } from '../../ui/VirtualList';
import { MemberRow } from './MemberRow';
import { RoleMenu } from './RoleMenu';

export interface MemberListProps {
  readonly members: readonly Member[];
  /** The selected guild's record; undefined when none is found. */
  readonly guild: Guild | undefined;
  /** The signed-in user's rank in the guild. */
  readonly currentUserRole: string | undefined;
  readonly onMemberClick: (member: Member) => void;
  readonly onAddRole: (userId: Id, roleId: Id) => void;
  readonly onRemoveRole: (userId: Id, roleId: Id) => void;
}

type ListItem =
  | { readonly kind: 'header'; readonly key: string; readonly title: string; readonly count: number }
  | {
      readonly kind: 'member';
      readonly entry: MemberEntry;
      /** How many rows of the same user come before this one. */
      readonly occurrence: number;
      readonly lastInGroup: boolean;
    };

interface OpenMenu {
  readonly x: number;
  readonly y: number;
  readonly userId: Id;
}

// Ranks are matched exactly, letter case included.
const ROLE_MANAGERS: ReadonlySet<string> = new Set(['owner', 'admin', 'moderator']);

/** Groups flattened into headers and rows, so that only the part near the viewport is drawn. */
function listItems(members: readonly Member[], guild: Guild | undefined): ListItem[] {
  const items: ListItem[] = [];
  const seen = new Map<string, number>();
  for (const { key, title, entries } of memberGroups(members, guild)) {
    items.push({ kind: 'header', key: `group:${key}`, title, count: entries.length });
    entries.forEach((entry, index) => {
      const occurrence = seen.get(entry.userKey) ?? 0;
      seen.set(entry.userKey, occurrence + 1);
      items.push({ kind: 'member', entry, occurrence, lastInGroup: index === entries.length - 1 });
    });
  }
  return items;
}

// Spelt out only for the rows drawn: one user listed twice still needs two distinct row keys.
const itemKey = (item: ListItem) =>
  item.kind === 'header' ? item.key : `member:${String(item.occurrence)}:${item.entry.userKey}`;

/** The guild's members grouped by hoisted role and presence, with a role menu for ranked users. */
export function MemberList({
  members,
  guild,
  currentUserRole,
  onMemberClick,
  onAddRole,
  onRemoveRole,
}: MemberListProps) {
  const items = useMemo(() => listItems(members, guild), [members, guild]);
  const [menu, setMenu] = useState<OpenMenu | null>(null);

  useEffect(() => {
    if (menu === null) return;
    const close = () => {
      setMenu(null);
    };
    window.addEventListener('click', close);
    return () => {
      window.removeEventListener('click', close);
    };
  }, [menu]);

  const openMenu = (event: MouseEvent, member: Member) => {
    event.preventDefault();
    if (currentUserRole === undefined || !ROLE_MANAGERS.has(currentUserRole)) return;
    setMenu({ x: event.clientX, y: event.clientY, userId: memberUserId(member) });
  };

  // Looked up afresh on every draw, so the marks follow role events while the menu is open.
  const target = menu === null ? undefined : members.find((member) => sameId(memberUserId(member), menu.userId));
  const holds = (role: Role) => holdsRole(target, role.id);
  const choose = (role: Role) => {
    if (menu === null) return;
    (holds(role) ? onRemoveRole : onAddRole)(menu.userId, role.id);
    setMenu(null);
  };

  const renderItem = (item: ListItem) =>
    item.kind === 'header' ? (
      <div className="pb-1">
        <h3 className="truncate px-2 py-1 text-xs font-semibold text-member-muted">
          {item.title} — {item.count}
        </h3>
      </div>
    ) : (
      <div className={item.lastInGroup ? 'pb-6' : undefined}>
        <MemberRow
          entry={item.entry}
          onClick={() => {
            onMemberClick(item.entry.member);
          }}
          onContextMenu={(event) => {
            openMenu(event, item.entry.member);
          }}
        />
      </div>
    );

  return (
    <>
      <VirtualList
        items={items}
        itemKey={itemKey}
        renderItem={renderItem}
        className="h-full px-2"
        paddingTop={8}
        paddingBottom={8}
        estimatedRowHeight={44}
        followEnd={false}
      />
      {menu && guild?.roles && <RoleMenu x={menu.x} y={menu.y} roles={guild.roles} holds={holds} onChoose={choose} />}
    </>
  );
}
