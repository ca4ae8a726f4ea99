import { describe, expect, test } from 'vitest';
import type { Category, Guild, Id, Member, RelayRequest, Role } from '../../relay/protocol';
import type { GuildInput, GuildState } from './guildState';
import { annContext, channel, guild, member, message, requestsOf, run, stateWith } from '../../testing/guildTesting';
import { reduceGuilds } from './reduceGuilds';

const fetchChannel = (channelId: Id): RelayRequest => ({ type: 'FETCH_CHANNEL_MSGS', channelId });
const fetchMembers = (guildId: string): RelayRequest => ({ type: 'FETCH_GUILD_MEMBERS', guildId });
const positionsOf = (g: Guild | undefined) => g?.channels?.map((c) => [c.id, c.position]);

describe('guild lists and new guilds', () => {
  test('a list without the selected guild keeps the selection and asks for nothing', () => {
    const start = stateWith({ guilds: [guild('g1')], activeGuild: 'g1', activeChannel: 'c1' });
    const { state, effects } = run([{ type: 'GUILDS_LIST', guilds: [guild('g2')] }], start);
    expect(state).toMatchObject({ guilds: [guild('g2')], activeGuild: 'g1', activeChannel: 'c1' });
    expect(effects).toEqual([]);
  });

  test.each([
    {
      name: 'selects the new guild and its first channel, then fetches channel before members',
      created: guild('g2', { channels: [channel('c7'), channel('c8', 1)] }),
      activeChannel: 'c7',
      requests: [fetchChannel('c7'), fetchMembers('g2')],
    },
    {
      name: 'a guild without channels leaves no channel selected',
      created: guild('g2', { channels: [] }),
      activeChannel: null,
      requests: [fetchMembers('g2')],
    },
    {
      name: 'a guild whose channel list is absent counts as one without channels',
      created: guild('g2'),
      activeChannel: null,
      requests: [fetchMembers('g2')],
    },
  ])('GUILD_CREATED $name', ({ created, activeChannel, requests }) => {
    const start = stateWith({ guilds: [guild('g1')], activeGuild: 'g1', activeChannel: 'c1' });
    const { state, effects } = run([{ type: 'GUILD_CREATED', guild: created }], start);
    expect(state.guilds).toEqual([guild('g1'), created]);
    expect(state).toMatchObject({ activeGuild: 'g2', activeChannel });
    expect(requestsOf(effects)).toEqual(requests);
  });

  test('a guild created twice is listed twice, and later changes reach both copies', () => {
    const twice: GuildInput = { type: 'GUILD_CREATED', guild: guild('g1') };
    const { state } = run([twice, twice, { type: 'ROLE_CREATED', guildId: 'g1', role: role(1) }]);
    expect(state.guilds).toEqual([guild('g1', { roles: [role(1)] }), guild('g1', { roles: [role(1)] })]);
  });
});

describe('CHANNEL_CREATED', () => {
  const created = (guildId: string, id: Id, position: number, categoryId?: Id): GuildInput =>
    categoryId === undefined
      ? { type: 'CHANNEL_CREATED', guildId, channel: channel(id, position) }
      : { type: 'CHANNEL_CREATED', guildId, channel: channel(id, position), categoryId };

  test.each([
    { name: 'between two positions', existing: [channel('a', 0), channel('c', 2)], order: ['a', 'new', 'c'] },
    { name: 'after an equal position', existing: [channel('a', 1), channel('b', 2)], order: ['a', 'new', 'b'] },
    { name: 'into an absent list', existing: undefined, order: ['new'] },
    // The list is sorted as a whole, not only the newcomer placed.
    { name: 'into an unsorted list', existing: [channel('b', 3), channel('a', 0)], order: ['a', 'new', 'b'] },
  ])('inserts in position order: $name', ({ existing, order }) => {
    const start = stateWith({ guilds: [guild('g1', existing === undefined ? {} : { channels: existing })] });
    const { state } = run([created('g1', 'new', 1)], start);
    expect(state.guilds[0]?.channels?.map((c) => c.id)).toEqual(order);
  });

  test('in a guild that is not selected it changes no selection and sends nothing', () => {
    const start = stateWith({ guilds: [guild('g1'), guild('g2')], activeGuild: 'g1', activeChannel: 'c1' });
    const { state, effects } = run([created('g2', 'c9', 0)], start);
    expect(positionsOf(state.guilds[1])).toEqual([['c9', 0]]);
    expect(state.activeChannel).toBe('c1');
    expect(effects).toEqual([]);
  });

  test('in the selected guild it selects the channel, whose history is asked for twice', () => {
    const start = stateWith({ guilds: [guild('g1')], activeGuild: 'g1', activeChannel: 'c1' });
    const { state, effects } = run([created('g1', 'c9', 0)], start);
    expect(state.activeChannel).toBe('c9');
    expect(requestsOf(effects)).toEqual([fetchChannel('c9'), fetchChannel('c9')]);
  });

  test('for a guild the user is not in it changes nothing at all', () => {
    const start = stateWith({ guilds: [guild('g1')] });
    expect(reduceGuilds(start, created('g2', 'c9', 0), annContext()).state).toBe(start);
  });

  const withCategories = (categories: Category[]) =>
    stateWith({ guilds: [guild('g1', { channels: [channel('a', 0)], categories })] });

  test.each([
    {
      name: 'joins its category in position order, the id matched across number and text',
      categories: [{ id: 5, name: 'Five', channels: [channel('x', 0), channel('y', 2)] }, { id: 6, name: 'Six' }],
      categoryId: '5',
      inCategories: [['x', 'new', 'y'], []],
    },
    {
      name: 'starts the list of a category that had none',
      categories: [{ id: 5, name: 'Five' }, { id: 6, name: 'Six' }],
      categoryId: 6,
      inCategories: [[], ['new']],
    },
    {
      name: 'without a category id joins no category',
      categories: [{ id: 5, name: 'Five' }],
      categoryId: undefined,
      inCategories: [[]],
    },
    {
      name: 'with an id naming no category joins none',
      categories: [{ id: 5, name: 'Five' }],
      categoryId: 'text-channels',
      inCategories: [[]],
    },
  ])('a channel made in a category $name, and always the flat list', ({ categories, categoryId, inCategories }) => {
    const { state } = run([created('g1', 'new', 1, categoryId)], withCategories(categories));
    const g = state.guilds[0];
    expect(g?.channels?.map((c) => c.id)).toEqual(['a', 'new']);
    expect(g?.categories?.map((c) => (c.channels ?? []).map((ch) => ch.id))).toEqual(inCategories);
  });

  test('a guild without categories gets none from a category id', () => {
    const { state } = run([created('g1', 'new', 0, 'voice-channels')], stateWith({ guilds: [guild('g1')] }));
    expect(state.guilds[0]).toEqual(guild('g1', { channels: [channel('new', 0)] }));
  });
});

describe('categories', () => {
  const five: Category = { id: 5, name: 'Five' };

  test.each([
    {
      name: 'created in a guild without any',
      before: undefined,
      input: { type: 'CATEGORY_CREATED', category: five },
      after: [five],
    },
    {
      name: 'created after the existing ones',
      before: [{ id: 1, name: 'One' }],
      input: { type: 'CATEGORY_CREATED', category: five },
      after: [{ id: 1, name: 'One' }, five],
    },
    {
      name: 'deleted by the id in its other form, duplicates included',
      before: [five, { id: 1, name: 'One' }, five],
      input: { type: 'CATEGORY_DELETED', categoryId: '5' },
      after: [{ id: 1, name: 'One' }],
    },
    {
      name: 'deleted from a guild without any',
      before: undefined,
      input: { type: 'CATEGORY_DELETED', categoryId: 5 },
      after: [],
    },
  ] as const)('$name', ({ before, input, after }) => {
    const start = stateWith({ guilds: [guild('g1', before === undefined ? {} : { categories: [...before] })] });
    const { state, effects } = run([{ ...input, guildId: 'g1' }], start);
    expect(state.guilds[0]?.categories).toEqual(after);
    expect(effects.map((effect) => effect.kind)).toEqual(['log']);
  });
});

describe('channel messages', () => {
  const newMessage = (channelId: Id, sender = 'bob', id: Id = 1): GuildInput => ({
    type: 'NEW_GUILD_MSG',
    channelId,
    message: message(id, sender),
  });

  test('a message for a channel never fetched starts its list, and a later history replaces it', () => {
    const arrived = run([newMessage(4, 'bob', 1), newMessage('4', 'bob', 2)]);
    expect(arrived.state.channelMessages.get('4')).toEqual([message(1), message(2)]);

    const replaced = run([{ type: 'CHANNEL_HISTORY', channelId: 4, messages: [message(9)] }], arrived.state);
    expect([...replaced.state.channelMessages]).toEqual([['4', [message(9)]]]);
  });

  test('a history replaces the local entries of its channel only', () => {
    const start = stateWith({ activeChannel: 'c1' });
    const { state } = run(
      [
        { type: 'sendGuildMessage', text: 'mine' },
        newMessage('c2'),
        { type: 'CHANNEL_HISTORY', channelId: 'c1', messages: [] },
      ],
      start,
    );
    expect([...state.channelMessages]).toEqual([
      ['c1', []],
      ['c2', [message(1)]],
    ]);
  });

  test.each([
    {
      name: 'from someone else with sound on',
      sender: 'bob',
      sound: true,
      alerts: [{ title: '#7 - bob', body: 'text 1', conversation: '#7' }],
    },
    { name: 'from the signed-in user', sender: 'ann', sound: true, alerts: [] },
    { name: 'with sound off', sender: 'bob', sound: false, alerts: [] },
  ])('a message $name is stored, alerts: $alerts', ({ sender, sound, alerts }) => {
    const { state, effects } = run([newMessage(7, sender)], undefined, annContext(sound));
    expect(state.channelMessages.get('7')).toEqual([message(1, sender)]);
    expect(effects).toEqual(alerts.map((alert) => ({ kind: 'messageAlert', ...alert })));
  });
});

describe('older pages of a channel', () => {
  const history = (channelId: Id, ids: number[], paging: { hasOlder?: boolean; beforeId?: Id } = {}): GuildInput => ({
    type: 'CHANNEL_HISTORY',
    channelId,
    messages: ids.map((id) => message(id)),
    ...paging,
  });
  const older: GuildInput = { type: 'loadOlderChannelMessages' };
  const askedBefore = (effects: Parameters<typeof requestsOf>[0]) =>
    requestsOf(effects).flatMap((request) =>
      request.type === 'FETCH_CHANNEL_MSGS' && request.beforeId !== undefined
        ? [[request.channelId, request.beforeId]]
        : [],
    );

  // Channel c1 is shown with its newest messages, 10 to 12.
  const channels = [channel('c1'), channel('c2', 1)];
  const start = stateWith({ guilds: [guild('g1', { channels })], activeGuild: 'g1' });
  const shown = (hasOlder?: boolean) => [
    { type: 'selectChannel', channelId: 'c1' } as const,
    history('c1', [10, 11, 12], hasOlder === undefined ? {} : { hasOlder }),
  ];

  test.each([
    {
      name: 'a page before the oldest message goes in front, and the next is asked before it',
      inputs: [older, history('c1', [7, 8, 9], { hasOlder: true, beforeId: 10 }), older],
      asked: [['c1', 10], ['c1', 7]],
      ids: [7, 8, 9, 10, 11, 12],
    },
    {
      name: 'an id written as text is the same id',
      inputs: [older, history('c1', [1, 2], { hasOlder: false, beforeId: '10' }), older],
      asked: [['c1', 10]],
      ids: [1, 2, 10, 11, 12],
    },
    {
      name: 'while a page is awaited no second one is asked',
      inputs: [older, older],
      asked: [['c1', 10]],
      ids: [10, 11, 12],
    },
    {
      name: 'a relay that says nothing of older messages is never asked',
      relayPages: false,
      inputs: [older],
      asked: [],
      ids: [10, 11, 12],
    },
    {
      name: 'a page before another id is dropped; the one awaited still is',
      inputs: [older, history('c1', [5], { hasOlder: true, beforeId: 11 }), older],
      asked: [['c1', 10]],
      ids: [10, 11, 12],
    },
    {
      name: 'a page for a channel not shown is dropped',
      inputs: [older, history('c2', [5], { hasOlder: true, beforeId: 10 })],
      asked: [['c1', 10]],
      ids: [10, 11, 12],
    },
    {
      name: 'a page that arrives after the channel was left is dropped',
      inputs: [
        older,
        { type: 'selectChannel', channelId: 'c2' } as const,
        history('c1', [5], { hasOlder: true, beforeId: 10 }),
      ],
      asked: [['c1', 10]],
      ids: [10, 11, 12],
    },
    {
      name: 'a history without beforeId replaces the list, and its word on older messages counts',
      inputs: [older, history('c1', [20, 21], { hasOlder: true }), older, history('c1', [5], { beforeId: 10 })],
      asked: [['c1', 10], ['c1', 20]],
      ids: [20, 21],
    },
  ])('$name', ({ relayPages = true, inputs, asked, ids }) => {
    const { state, effects } = run([...shown(relayPages ? true : undefined), ...inputs], start);
    expect(askedBefore(effects)).toEqual(asked);
    expect(state.channelMessages.get('c1')?.map((m) => m.id)).toEqual(ids);
    expect(state.channelMessages.has('c2')).toBe(false);
  });
});

describe('roles of a guild', () => {
  const withRoles = (roles?: Role[]): GuildState =>
    stateWith({ guilds: [guild('g1', roles === undefined ? {} : { roles }), guild('g2')] });

  test.each([
    {
      name: 'created in a guild without roles',
      roles: undefined,
      input: { type: 'ROLE_CREATED', role: role(1) },
      after: [role(1)],
    },
    {
      name: 'created after the others',
      roles: [role(1)],
      input: { type: 'ROLE_CREATED', role: role(2) },
      after: [role(1), role(2)],
    },
    {
      name: 'updated by the id in its other form',
      roles: [role(1), role(2)],
      input: { type: 'ROLE_UPDATED', role: { ...role('2'), name: 'Renamed' } },
      after: [role(1), { ...role('2'), name: 'Renamed' }],
    },
    {
      name: 'updated in a guild without roles',
      roles: undefined,
      input: { type: 'ROLE_UPDATED', role: role(1) },
      after: undefined,
    },
    {
      name: 'deleted by the id in its other form',
      roles: [role(1), role(2)],
      input: { type: 'ROLE_DELETED', roleId: '1' },
      after: [role(2)],
    },
    {
      name: 'deleted in a guild without roles',
      roles: undefined,
      input: { type: 'ROLE_DELETED', roleId: 1 },
      after: undefined,
    },
  ] as const)('$name', ({ roles, input, after }) => {
    const { state, effects } = run([{ ...input, guildId: 'g1' }], withRoles(roles && [...roles]));
    expect(state.guilds[0]?.roles).toEqual(after);
    expect(state.guilds[1]).toEqual(guild('g2'));
    expect(effects).toEqual([]);
  });
});

function role(id: Id): Role {
  return { id, name: `r${String(id)}`, color: '#99aab5', position: 1 };
}

describe('roles of members', () => {
  const ben = member('ben', 7, { roles: [3] });
  const cat: Member = { username: 'cat', userId: '8' };
  const both: Member = { username: 'dan', user_id: 9, userId: 'not-this' };
  const start = stateWith({ activeGuild: 'g1', members: [ben, cat, both] });
  const added = (guildId: string, userId: Id, roleId: Id): GuildInput => ({
    type: 'MEMBER_ROLE_ADDED',
    guildId,
    userId,
    roleId,
  });
  const removed = (guildId: string, userId: Id, roleId: Id): GuildInput => ({
    type: 'MEMBER_ROLE_REMOVED',
    guildId,
    userId,
    roleId,
  });
  const rolesOf = (state: GuildState) => state.members.map((m) => m.roles);

  test.each([
    {
      name: 'added to the member whose numeric id came as text',
      inputs: [added('g1', '7', 4)],
      roles: [[3, 4], undefined, undefined],
    },
    { name: 'added to a member known by userId alone', inputs: [added('g1', 8, 4)], roles: [[3], [4], undefined] },
    { name: 'added by user_id when both ids are held', inputs: [added('g1', '9', 4)], roles: [[3], undefined, [4]] },
    {
      name: 'added twice, listed twice',
      inputs: [added('g1', 7, 4), added('g1', 7, 4)],
      roles: [[3, 4, 4], undefined, undefined],
    },
    { name: 'added in another guild: nothing', inputs: [added('g2', 7, 4)], roles: [[3], undefined, undefined] },
    {
      name: 'removed by the id in its other form, every copy',
      inputs: [added('g1', 7, 3), removed('g1', 7, '3')],
      roles: [[], undefined, undefined],
    },
    { name: 'removed from a member without roles', inputs: [removed('g1', '8', 3)], roles: [[3], [], undefined] },
    { name: 'removed in another guild: nothing', inputs: [removed('g2', 7, 3)], roles: [[3], undefined, undefined] },
  ])('$name', ({ inputs, roles }) => {
    expect(rolesOf(run(inputs, start).state)).toEqual(roles);
  });

  test('nothing changes on the home view, even for the guild the members came from', () => {
    const home = { ...start, activeGuild: null };
    expect(reduceGuilds(home, added('g1', 7, 4), annContext()).state).toBe(home);
  });

  test('a new member list replaces the held one whichever guild it is for', () => {
    const { state } = run([{ type: 'GUILD_MEMBERS', members: [cat] }], start);
    expect(state.members).toEqual([cat]);
  });
});
