import { expect, test } from 'vitest';
import { type Id, serialiseRequest } from '../../../relay/protocol';
import { member } from '../../../testing/guildTesting';
import { holdsRole } from '../../members/memberGroups';
import { type PendingRoles, noPendingRoles, saveRequests, tickRole } from './pendingRoles';

const add = (roleId: string) => `{"type":"ADD_MEMBER_ROLE","guildId":"g","targetUserId":42,"roleId":"${roleId}"}`;
const remove = (roleId: string) => `{"type":"REMOVE_MEMBER_ROLE","guildId":"g","targetUserId":42,"roleId":"${roleId}"}`;

test.each<[string, readonly Id[] | undefined, readonly Id[], readonly string[]]>([
  ['ticking a role twice leaves nothing to send', [1], [1, 1], []],
  ['two on and one off, number ids sent as text', [3], [1, 2, 3], [add('1'), add('2'), remove('3')]],
  ['a third tick gives again', [], [5, 5, 5], [add('5')]],
  ['a held number id and its digits as text are one role', [5], ['5'], [remove('5')]],
  ['a member without roles holds none', undefined, ['a', 'b', 'a'], [add('b')]],
])('%s', (_, roles, ticks, sent) => {
  const target = member('ann', 42, roles === undefined ? {} : { roles });
  const pending = ticks.reduce<PendingRoles>(
    (state, roleId) => tickRole(state, roleId, holdsRole(target, roleId)),
    noPendingRoles,
  );
  expect(saveRequests(pending, 'g', 42).map(serialiseRequest)).toEqual(sent);
});
