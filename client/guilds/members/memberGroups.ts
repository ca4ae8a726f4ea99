import { type Guild, type Id, type Member, type Role, memberUserId } from '../../relay/protocol';
import { idKey, sameId } from '../state/ids';

/** The name colour of a member without a coloured role, and of every offline member. */
export const MUTED_MEMBER_COLOUR = '#9ca3af';

export interface MemberEntry {
  readonly member: Member;
  /** The role with the largest position among those the member holds; it names the role line. */
  readonly topRole: Role | undefined;
  readonly colour: string;
}

export interface MemberGroup {
  /** Unique among the groups, whatever the roles are called. */
  readonly key: string;
  readonly title: string;
  readonly entries: readonly MemberEntry[];
}

/** A member the relay did not mark online counts as offline, so that nobody drops out of the list. */
export const isOnline = (member: Member): boolean => member.online === true;

/** Ids by their text form: the relay may write a role's id as 5 in one place and "5" in another. */
export const holdsRole = (member: Member | undefined, roleId: Id): boolean =>
  (member?.roles ?? []).some((held) => sameId(held, roleId));

const isHoisted = (role: Role): boolean => role.hoist === true || role.hoist === 1;

function topRoleOf(member: Member, rolesById: ReadonlyMap<string, Role>): Role | undefined {
  let top: Role | undefined;
  for (const id of member.roles ?? []) {
    const role = rolesById.get(idKey(id));
    // Strictly larger: among equal positions the one the member lists first stays.
    if (role !== undefined && (top === undefined || role.position > top.position)) top = role;
  }
  return top;
}

/**
 * The member list as drawn: one group per hoisted role (highest first) for the online members
 * holding it, then "ONLINE" for the other online members, then "OFFLINE". Each member appears
 * once, in the order of `members`; groups without members are left out.
 */
export function memberGroups(members: readonly Member[], guild: Guild | undefined): MemberGroup[] {
  const roles = guild?.roles ?? [];
  const rolesById = new Map<string, Role>();
  for (const role of roles) if (!rolesById.has(idKey(role.id))) rolesById.set(idKey(role.id), role);

  const entries = members.map((member): MemberEntry => {
    const topRole = topRoleOf(member, rolesById);
    return { member, topRole, colour: topRole?.color ?? MUTED_MEMBER_COLOUR };
  });
  const online = entries.filter(({ member }) => isOnline(member));

  const groups: MemberGroup[] = [];
  // Members are placed by user id, so two records of one user never show under two headings.
  const placed = new Set<string>();
  // A stable sort, so hoisted roles of equal position keep the guild's order.
  const hoisted = roles.filter(isHoisted).sort((a, b) => b.position - a.position);
  for (const role of hoisted) {
    const holders = online.filter(
      ({ member }) => !placed.has(idKey(memberUserId(member))) && holdsRole(member, role.id),
    );
    if (holders.length === 0) continue;
    for (const { member } of holders) placed.add(idKey(memberUserId(member)));
    groups.push({ key: `role:${idKey(role.id)}`, title: role.name.toUpperCase(), entries: holders });
  }

  const unplaced = online.filter(({ member }) => !placed.has(idKey(memberUserId(member))));
  if (unplaced.length > 0) groups.push({ key: 'online', title: 'ONLINE', entries: unplaced });
  const offline = entries.filter(({ member }) => !isOnline(member));
  if (offline.length > 0) groups.push({ key: 'offline', title: 'OFFLINE', entries: offline });
  return groups;
}
