import type { Id, RelayRequest } from '../../../relay/protocol';
import { idKey } from '../../state/ids';

/** Unsaved role changes for the expanded member, by role id as text: true gives, false takes. */
export type PendingRoles = ReadonlyMap<string, boolean>;

export const noPendingRoles: PendingRoles = new Map();

/** Whether the box shows ticked: a pending change wins over what the member holds. */
export const isTicked = (pending: PendingRoles, roleId: Id, held: boolean): boolean =>
  pending.get(idKey(roleId)) ?? held;

/** Flips one box. Only changes from the held state are kept, so ticking back cancels the entry. */
export function tickRole(pending: PendingRoles, roleId: Id, held: boolean): PendingRoles {
  const key = idKey(roleId);
  const next = !isTicked(pending, roleId, held);
  const changed = new Map(pending);
  if (next === held) changed.delete(key);
  else changed.set(key, next);
  return changed;
}

/** One request per pending entry, the role id in its text form. */
export const saveRequests = (pending: PendingRoles, guildId: string, targetUserId: Id): RelayRequest[] =>
  [...pending].map(([roleId, give]) => ({
    type: give ? 'ADD_MEMBER_ROLE' : 'REMOVE_MEMBER_ROLE',
    guildId,
    targetUserId,
    roleId,
  }));
