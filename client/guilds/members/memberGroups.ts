import { type Guild, type Id, type Member, type Role, memberUserId } from '../../relay/protocol';
import { idKey, sameId } from '../state/ids';

/** The name colour of a member without a coloured role, and of every offline member. */
export const MUTED_MEMBER_COLOUR = '#9ca3af';

export interface MemberEntry {
  readonly member: Member;
  /** The member's user id as a key: two records of one user share it. */
  readonly userKey: string;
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

/** An online member's entry, with its user's key and the first hoisted role it holds (Infinity for none). */
interface Placing {
  readonly entry: MemberEntry;
  readonly userKey: string;
  readonly rank: number;
}

/**
 * The member list as drawn: one group per hoisted role (highest first) for the online members
 * holding it, then "ONLINE" for the other online members, then "OFFLINE". Each member appears
 * once, in the order of `members`; groups without members are left out. A user listed in several
 * records goes under the highest hoisted role any of them holds, with the records that hold it.
 */
export function memberGroups(members: readonly Member[], guild: Guild | undefined): MemberGroup[] {
  const roles = guild?.roles ?? [];
  const rolesById = new Map<string, Role>();
  for (const role of roles) if (!rolesById.has(idKey(role.id))) rolesById.set(idKey(role.id), role);
  // A stable sort, so hoisted roles of equal position keep the guild's order.
  const hoisted = roles.filter(isHoisted).sort((a, b) => b.position - a.position);
  const hoistedRanks = new Map<string, number>();
  hoisted.forEach((role, rank) => {
    if (!hoistedRanks.has(idKey(role.id))) hoistedRanks.set(idKey(role.id), rank);
  });

  // One pass over each member's roles, as lists of thousands are grouped on every change.
  const online: Placing[] = [];
  const offline: MemberEntry[] = [];
  const userRanks = new Map<string, number>();
  for (const member of members) {
    let topRole: Role | undefined;
    let rank = Infinity;
    for (const id of member.roles ?? []) {
      const key = idKey(id);
      const role = rolesById.get(key);
      // Strictly larger: among equal positions the one the member lists first stays.
      if (role !== undefined && (topRole === undefined || role.position > topRole.position)) topRole = role;
      rank = Math.min(rank, hoistedRanks.get(key) ?? Infinity);
    }
    const userKey = idKey(memberUserId(member));
    const entry = { member, userKey, topRole, colour: topRole?.color ?? MUTED_MEMBER_COLOUR };
    if (!isOnline(member)) {
      offline.push(entry);
      continue;
    }
    // Members are placed by user id, so two records of one user never show under two headings.
    online.push({ entry, userKey, rank });
    userRanks.set(userKey, Math.min(rank, userRanks.get(userKey) ?? Infinity));
  }

  const holders: MemberEntry[][] = hoisted.map(() => []);
  const unplaced: MemberEntry[] = [];
  for (const { entry, userKey, rank } of online) {
    const userRank = userRanks.get(userKey) ?? Infinity;
    if (userRank === Infinity) unplaced.push(entry);
    else if (rank === userRank) holders[rank]?.push(entry);
  }
  const groups: MemberGroup[] = [];
  hoisted.forEach((role, rank) => {
    const entries = holders[rank] ?? [];
    if (entries.length > 0) groups.push({ key: `role:${idKey(role.id)}`, title: role.name.toUpperCase(), entries });
  });
  if (unplaced.length > 0) groups.push({ key: 'online', title: 'ONLINE', entries: unplaced });
  if (offline.length > 0) groups.push({ key: 'offline', title: 'OFFLINE', entries: offline });
  return groups;
}
