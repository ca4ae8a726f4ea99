import { describe, expect, test } from 'vitest';
import type { Guild, Id, Member, Role } from '../../relay/protocol';
import { member } from '../../testing/guildTesting';
import { memberGroups } from './memberGroups';

const role = (id: Id, position: number, hoist?: Role['hoist'], name = `r${String(id)}`): Role =>
  hoist === undefined
    ? { id, name, color: `#00000${String(position)}`, position }
    : { id, name, color: `#00000${String(position)}`, position, hoist };

const on = (name: string, roles?: readonly Id[], id: Id = name): Member =>
  member(name, id, roles === undefined ? { online: true } : { online: true, roles });
const off = (name: string, roles?: readonly Id[]): Member => member(name, name, { online: false, roles: roles ?? [] });

/** Each group as its title and its rows, a row being "name colour" plus " / role" when it has a role line. */
function drawn(members: readonly Member[], guild: Guild | undefined) {
  return memberGroups(members, guild).map(({ title, entries }) => [
    title,
    entries.map(({ member: m, colour, topRole }) => `${m.username} ${colour}${topRole ? ` / ${topRole.name}` : ''}`),
  ]);
}

const guildWith = (roles?: readonly Role[]): Guild => (roles ? { id: 'g', name: 'G', roles } : { id: 'g', name: 'G' });

describe('memberGroups', () => {
  test.each<[string, Guild | undefined, readonly Member[], ReturnType<typeof drawn>]>([
    [
      'no hoisted roles, everyone online: one ONLINE group in list order',
      guildWith([role(1, 3)]),
      [on('cy', [1]), on('ann')],
      [['ONLINE', ['cy #000003 / r1', 'ann #9ca3af']]],
    ],
    [
      'no guild or no roles list: plain colours, no role lines',
      undefined,
      [on('ann', [1]), off('bob', [1])],
      [
        ['ONLINE', ['ann #9ca3af']],
        ['OFFLINE', ['bob #9ca3af']],
      ],
    ],
    [
      'a number role id on the member matches text digits on the guild, and the other way round',
      guildWith([role('7', 2, true, 'Mods'), role(8, 1)]),
      [on('ann', [7]), on('bob', ['8'])],
      [
        ['MODS', ['ann #000002 / Mods']],
        ['ONLINE', ['bob #000001 / r8']],
      ],
    ],
    [
      'two roles of equal position: the one first in the member’s own list wins',
      guildWith([role('a', 4), role('b', 4)]),
      [on('ann', ['b', 'a']), on('bob', ['a', 'b'])],
      [['ONLINE', ['ann #000004 / rb', 'bob #000004 / ra']]],
    ],
    [
      'two hoisted roles at 5 and 9: listed once, under 9; groups ordered by position, titles in capitals',
      guildWith([role(5, 5, true, 'Helpers'), role(9, 9, true, 'Admins <b>')]),
      [on('bob', [5]), on('ann', [5, 9])],
      [
        ['ADMINS <B>', ['ann #000009 / Admins <b>']],
        ['HELPERS', ['bob #000005 / Helpers']],
      ],
    ],
    [
      'hoist 1 counts, hoist false and 0 do not; equal hoisted positions keep the guild’s order',
      guildWith([role('x', 2, 1), role('y', 2, true), role('n', 3, false), role('z', 3, 0)]),
      [on('ann', ['y']), on('bob', ['x']), on('cy', ['n']), on('dee', ['z'])],
      [
        ['RX', ['bob #000002 / rx']],
        ['RY', ['ann #000002 / ry']],
        ['ONLINE', ['cy #000003 / rn', 'dee #000003 / rz']],
      ],
    ],
    [
      'an offline holder of a hoisted role is only under OFFLINE, keeps its role line, and an unheld role has no group',
      guildWith([role(1, 1, true, 'Crew'), role(2, 2, true, 'Empty')]),
      [off('bob', [1]), on('ann')],
      [
        ['ONLINE', ['ann #9ca3af']],
        ['OFFLINE', ['bob #000001 / Crew']],
      ],
    ],
    [
      'deleted role ids are ignored; a member left with none shows no role line',
      guildWith([role(1, 1)]),
      [on('ann', [99, 1]), on('bob', [99]), on('cy', [])],
      [['ONLINE', ['ann #000001 / r1', 'bob #9ca3af', 'cy #9ca3af']]],
    ],
    [
      'a member whose online is absent counts as offline',
      guildWith([]),
      [member('ann', 'ann')],
      [['OFFLINE', ['ann #9ca3af']]],
    ],
    [
      'members are placed by user id, numeric or text alike',
      guildWith([role(1, 1, true, 'Crew')]),
      [on('ann', [1], 5), on('ann again', [], '5')],
      [['CREW', ['ann #000001 / Crew']]],
    ],
    [
      'two records of one user holding different hoisted roles: the one holding the higher is listed, under it',
      guildWith([role(1, 1, true, 'Crew'), role(2, 2, true, 'Admins')]),
      [on('ann', [1], 5), on('ann elsewhere', [2], 5), on('bob', [1])],
      [
        ['ADMINS', ['ann elsewhere #000002 / Admins']],
        ['CREW', ['bob #000001 / Crew']],
      ],
    ],
    ['no members: no groups', guildWith([role(1, 1, true)]), [], []],
  ])('%s', (_, guild, members, groups) => {
    expect(drawn(members, guild)).toEqual(groups);
  });
});
