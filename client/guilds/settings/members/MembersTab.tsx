import { ChevronDown } from 'lucide-react';
import { useMemo, useState } from 'react';
import { type Guild, type Id, type Member, memberUserId } from '../../../relay/protocol';
import { VirtualList } from '../../../ui/VirtualList';
import type { GuildDispatch } from '../../state/guildState';
import { idKey, sameId } from '../../state/ids';
import { MemberRoles } from './MemberRoles';
import { holdsRole } from '../../members/memberGroups';
import { type PendingRoles, isTicked, noPendingRoles, tickRole } from './pendingRoles';

export interface MembersTabProps {
  readonly guild: Guild;
  readonly members: readonly Member[];
  readonly dispatch: GuildDispatch;
}

interface Entry {
  readonly key: string;
  readonly member: Member;
}

const entryKey = (entry: Entry) => entry.key;

/** The members whose name contains the search text, ignoring case, in list order. */
function matching(members: readonly Member[], search: string): Entry[] {
  const needle = search.toLowerCase();
  const entries: Entry[] = [];
  members.forEach((member, index) => {
    // The list position keeps keys apart when the relay lists one user twice.
    if (member.username.toLowerCase().includes(needle)) {
      entries.push({ key: `${String(index)}:${idKey(memberUserId(member))}`, member });
    }
  });
  return entries;
}

/**
 * The guild's members, searchable, each opening a panel where roles are ticked and then sent as
 * requests. The boxes return to what the relay reports once the ticks are sent.
 */
export function MembersTab({ guild, members, dispatch }: MembersTabProps) {
  const [search, setSearch] = useState('');
  const [expandedMember, setExpandedMember] = useState<Id | null>(null);
  const [pendingRoles, setPendingRoles] = useState<PendingRoles>(noPendingRoles);
  const entries = useMemo(() => matching(members, search), [members, search]);
  const roles = guild.roles ?? [];

  const toggle = (userId: Id) => {
    setExpandedMember(expandedMember !== null && sameId(expandedMember, userId) ? null : userId);
    setPendingRoles(noPendingRoles);
  };

  const renderEntry = ({ member }: Entry) => {
    const userId = memberUserId(member);
    const expanded = expandedMember !== null && sameId(expandedMember, userId);
    const [initial = '?'] = member.username;
    return (
      <div className="overflow-hidden rounded">
        <button
          type="button"
          aria-expanded={expanded}
          onClick={() => {
            toggle(userId);
          }}
          className={`flex w-full items-center justify-between gap-3 p-3 text-left hover:bg-settings-raised ${
            expanded ? 'bg-settings-raised' : ''
          }`}
        >
          <span className="flex min-w-0 items-center gap-3">
            <span
              aria-hidden
              className="flex size-8 shrink-0 items-center justify-center rounded-full bg-settings-field font-semibold text-white"
            >
              {initial.toUpperCase()}
            </span>
            <span className="truncate font-medium text-white">{member.username}</span>
          </span>
          <ChevronDown
            size={20}
            aria-hidden
            className={`shrink-0 text-gray-400 transition-transform duration-200 ${expanded ? 'rotate-180' : ''}`}
          />
        </button>
        {expanded && (
          <MemberRoles
            roles={roles}
            isTicked={(role) => isTicked(pendingRoles, role.id, holdsRole(member, role.id))}
            onTick={(role) => {
              setPendingRoles(tickRole(pendingRoles, role.id, holdsRole(member, role.id)));
            }}
            onSave={() => {
              dispatch({ type: 'saveMemberRoles', guildId: guild.id, targetUserId: userId, changes: pendingRoles });
              setPendingRoles(noPendingRoles);
            }}
          />
        )}
      </div>
    );
  };

  return (
    <div className="flex h-full min-h-0 animate-slide-up flex-col">
      <h2 className="mb-4 text-2xl font-bold text-white">Members</h2>
      <input
        type="text"
        aria-label="Search members"
        placeholder="Search for a specific user..."
        value={search}
        onChange={(event) => {
          setSearch(event.target.value);
        }}
        className="mb-4 w-full rounded bg-settings-field p-2.5 font-medium text-gray-200 outline-none placeholder:text-gray-500"
      />
      <div className="mb-2 text-xs font-bold text-gray-400 uppercase">{entries.length} Members</div>
      <VirtualList
        items={entries}
        itemKey={entryKey}
        renderItem={renderEntry}
        className="min-h-0 flex-1"
        gap={2}
        estimatedRowHeight={56}
        followEnd={false}
      />
    </div>
  );
}
