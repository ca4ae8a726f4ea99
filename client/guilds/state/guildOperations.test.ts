import { describe, expect, test } from 'vitest';
import type { Id, RelayRequest } from '../../relay/protocol';
import type { GuildInput, GuildState } from './guildState';
import { NOW_MS, channel, guild, member, message, requestsOf, run, stateWith } from '../../testing/guildTesting';

const fetchChannel = (channelId: Id): RelayRequest => ({ type: 'FETCH_CHANNEL_MSGS', channelId });
const fetchMembers = (guildId: string): RelayRequest => ({ type: 'FETCH_GUILD_MEMBERS', guildId });

const alpha = guild('alpha-0001', { channels: [channel('a1'), channel('a2', 1)] });
const beta = guild('beta-0002', { channels: [channel(21), channel(22, 1)] });
const empty = guild('empty-003', { channels: [] });
const guilds = [alpha, beta, empty];
const home = stateWith({ guilds, members: [member('ann', 1, { role: 'owner' })] });
const inAlpha = stateWith({ ...home, activeGuild: alpha.id, activeChannel: 'a2' });

const selectGuild = (g = alpha, mobile = false): GuildInput => ({ type: 'selectGuild', guild: g, mobile });
const selectChannel = (channelId: Id): GuildInput => ({ type: 'selectChannel', channelId });
const openMobile = (channelId: Id): GuildInput => ({ type: 'openMobileChannel', channelId });
const goHome: GuildInput = { type: 'selectHome' };
const join = (inviteCode: string): GuildInput => ({ type: 'joinGuild', inviteCode });

describe('selection and the fetches that follow it', () => {
  test.each([
    {
      name: 'a guild from home: its first channel, then its members',
      start: home,
      inputs: [selectGuild(beta)],
      selection: [beta.id, 21],
      requests: [fetchChannel(21), fetchMembers(beta.id)],
    },
    {
      name: 'the active guild again: back to its first channel, no member fetch',
      start: inAlpha,
      inputs: [selectGuild(alpha)],
      selection: [alpha.id, 'a1'],
      requests: [fetchChannel('a1')],
    },
    {
      name: 'the active guild on its first channel: nothing',
      start: { ...inAlpha, activeChannel: 'a1' },
      inputs: [selectGuild(alpha)],
      selection: [alpha.id, 'a1'],
      requests: [],
    },
    {
      name: "a guild without channels: no channel, so nothing typed reaches another guild's",
      start: inAlpha,
      inputs: [selectGuild(empty)],
      selection: [empty.id, null],
      requests: [fetchMembers(empty.id)],
    },
    { name: 'home: nothing is fetched', start: inAlpha, inputs: [goHome], selection: [null, null], requests: [] },
    {
      name: 'a new desktop channel row: fetched at once and by the follow-up',
      start: inAlpha,
      inputs: [selectChannel('a1')],
      selection: [alpha.id, 'a1'],
      requests: [fetchChannel('a1'), fetchChannel('a1')],
    },
    {
      name: 'the chosen desktop channel row: fetched once, reloading it',
      start: inAlpha,
      inputs: [selectChannel('a2')],
      selection: [alpha.id, 'a2'],
      requests: [fetchChannel('a2')],
    },
    {
      name: 'a narrow channel row: fetched by the follow-up only',
      start: inAlpha,
      inputs: [openMobile('a1')],
      selection: [alpha.id, 'a1'],
      requests: [fetchChannel('a1')],
    },
    {
      name: 'the same channel id in its other form is no change',
      start: { ...home, activeGuild: beta.id, activeChannel: 21 },
      inputs: [openMobile('21')],
      selection: [beta.id, '21'],
      requests: [],
    },
    {
      name: 'a known invite code: that guild, and no join',
      start: inAlpha,
      inputs: [join('beta-000')],
      selection: [beta.id, 21],
      requests: [fetchChannel(21), fetchMembers(beta.id)],
    },
    {
      name: 'a known invite code of a guild without channels: no channel',
      start: inAlpha,
      inputs: [join('empty')],
      selection: [empty.id, null],
      requests: [fetchMembers(empty.id)],
    },
    {
      name: 'an unknown invite code, letter case counting: a join, nothing selected',
      start: inAlpha,
      inputs: [join('BETA-000')],
      selection: [alpha.id, 'a2'],
      requests: [{ type: 'JOIN_GUILD', inviteCode: 'BETA-000' }],
    },
  ])('$name', ({ start, inputs, selection, requests }) => {
    const { state, effects } = run(inputs, start);
    expect([state.activeGuild, state.activeChannel]).toEqual(selection);
    expect(requestsOf(effects)).toEqual(requests);
  });

  test('each fetch of a follow-up is logged before it is sent', () => {
    const { effects } = run([selectGuild(beta)], home);
    expect(effects).toEqual([
      { kind: 'log', line: ['Fetching messages for channel:', 21] },
      { kind: 'send', request: fetchChannel(21) },
      { kind: 'log', line: ['Fetching members for guild:', beta.id] },
      { kind: 'send', request: fetchMembers(beta.id) },
    ]);
  });

  test('home keeps the last member list until a new one arrives', () => {
    expect(run([goHome], inAlpha).state.members).toBe(inAlpha.members);
  });
});

describe('what the selection changes beside itself', () => {
  const open = { ...inAlpha, mobileChannelOpen: true };

  test.each([
    {
      name: 'a desktop guild button',
      input: selectGuild(beta),
      mobileOpen: true,
      outside: [{ showFriends: false, closeConversation: true }],
    },
    {
      name: 'a narrow guild button',
      input: selectGuild(beta, true),
      mobileOpen: false,
      outside: [{ showFriends: false, closeConversation: true }],
    },
    { name: 'the home button', input: goHome, mobileOpen: true, outside: [{ showFriends: false }] },
    { name: 'an invite card', input: join('beta'), mobileOpen: true, outside: [] },
    { name: 'a narrow back', input: { type: 'closeMobileChannel' }, mobileOpen: false, outside: [] },
    {
      name: 'a member row, opening the conversation by user name',
      input: { type: 'messageMember', member: member('bob', 42) },
      mobileOpen: true,
      outside: [{ openConversation: 'bob' }],
    },
  ] as const)('$name', ({ input, mobileOpen, outside }) => {
    const result = run([input], open);
    expect(result.state.mobileChannelOpen).toBe(mobileOpen);
    expect(result.outside).toEqual(outside);
  });

  test('a member row leaves the guild', () => {
    const { state, effects } = run([{ type: 'messageMember', member: member('bob', 42) }], inAlpha);
    expect([state.activeGuild, state.activeChannel]).toEqual([null, null]);
    expect(effects).toEqual([]);
  });

  test('a narrow channel row opens the channel full-window', () => {
    expect(run([openMobile('a1')], inAlpha).state.mobileChannelOpen).toBe(true);
  });
});

describe('sending a guild message', () => {
  test('is shown at once as a local entry and sent to the active channel', () => {
    const start = stateWith({ activeChannel: 21, channelMessages: new Map([['21', [message(1)]]]) });
    const { state, effects } = run([{ type: 'sendGuildMessage', text: ' hi ' }], start);
    expect(state.channelMessages.get('21')).toEqual([
      message(1),
      {
        id: `temp-${String(NOW_MS)}`,
        sender: 'ann',
        content: ' hi ',
        timestamp: Math.floor(NOW_MS / 1000),
        encrypted: false,
      },
    ]);
    expect(effects).toEqual([{ kind: 'send', request: { type: 'SEND_GUILD_MSG', channelId: 21, content: ' hi ' } }]);
  });

  test.each([
    { name: 'without a channel', activeChannel: null, text: 'hi' },
    { name: 'with blank text', activeChannel: 21, text: ' \n ' },
  ])('does nothing $name', ({ activeChannel, text }) => {
    const start = stateWith({ activeChannel });
    const { state, effects } = run([{ type: 'sendGuildMessage', text }], start);
    expect(state).toEqual(start);
    expect(effects).toEqual([]);
  });
});

describe('member role requests', () => {
  test.each([
    { type: 'addMemberRole', wire: 'ADD_MEMBER_ROLE' },
    { type: 'removeMemberRole', wire: 'REMOVE_MEMBER_ROLE' },
  ] as const)('$type asks the relay and changes nothing until its event', ({ type, wire }) => {
    const { state, effects } = run([{ type, targetUserId: 7, roleId: '3' }], inAlpha);
    expect(state).toEqual(inAlpha);
    expect(requestsOf(effects)).toEqual([{ type: wire, guildId: alpha.id, targetUserId: 7, roleId: '3' }]);
    expect(requestsOf(run([{ type, targetUserId: 7, roleId: 3 }], home).effects)).toEqual([]);
  });
});

describe("the settings' requests", () => {
  const changes = new Map([
    ['1', true],
    ['3', false],
  ]);
  test.each<{ input: GuildInput; sent: RelayRequest[] }>([
    {
      input: { type: 'createCategory', guildId: 'g9', name: 'Music' },
      sent: [{ type: 'CREATE_CATEGORY', guildId: 'g9', name: 'Music' }],
    },
    {
      input: { type: 'deleteCategory', guildId: 'g9', categoryId: 5 },
      sent: [{ type: 'DELETE_CATEGORY', guildId: 'g9', categoryId: 5 }],
    },
    { input: { type: 'createRole', guildId: 'g9', name: 'Mods' }, sent: [{ type: 'CREATE_ROLE', guildId: 'g9', name: 'Mods' }] },
    {
      input: { type: 'updateRole', guildId: 'g9', role: { id: '2', name: ' Guests ', color: 'blue', hoist: 1 } },
      sent: [{ type: 'UPDATE_ROLE', guildId: 'g9', roleId: '2', name: ' Guests ', color: 'blue', hoist: 1 }],
    },
    { input: { type: 'deleteRole', guildId: 'g9', roleId: 3 }, sent: [{ type: 'DELETE_ROLE', guildId: 'g9', roleId: 3 }] },
    {
      input: { type: 'saveMemberRoles', guildId: 'g9', targetUserId: 42, changes },
      sent: [
        { type: 'ADD_MEMBER_ROLE', guildId: 'g9', targetUserId: 42, roleId: '1' },
        { type: 'REMOVE_MEMBER_ROLE', guildId: 'g9', targetUserId: 42, roleId: '3' },
      ],
    },
    { input: { type: 'saveMemberRoles', guildId: 'g9', targetUserId: 42, changes: new Map() }, sent: [] },
  ])('$input.type goes to the guild it names and changes nothing until the relay reports it', ({ input, sent }) => {
    const { state, effects } = run([input], inAlpha);
    expect(state).toBe(inAlpha);
    expect(effects).toEqual(sent.map((request) => ({ kind: 'send', request })));
  });
});

describe('creation requests', () => {
  const createChannel = (categoryId: Id, name: string): GuildInput => ({ type: 'createChannel', categoryId, name });
  test.each([
    { why: 'voice group', input: createChannel('voice-channels', ' lounge '), sent: ['voice-channels', 'lounge', 'voice'] },
    { why: 'text group', input: createChannel('text-channels', 'general'), sent: ['text-channels', 'general', 'text'] },
    { why: "guild's own category", input: createChannel(12, 'news'), sent: [12, 'news', 'text'] },
    { why: 'blanks alone go as an empty name', input: createChannel('text-channels', '   '), sent: ['text-channels', '', 'text'] },
    { why: 'an empty answer', input: createChannel('text-channels', ''), sent: null },
  ])('a channel in a $why', ({ input, sent }) => {
    const requests = requestsOf(run([input], inAlpha).effects);
    const expected = sent === null ? [] : [{ type: 'CREATE_CHANNEL', guildId: alpha.id, name: sent[1], categoryId: sent[0], channelType: sent[2] }];
    expect(requests).toEqual(expected);
  });

  test('no channel is asked for on the home view', () => {
    expect(run([createChannel('text-channels', 'x')], home).effects).toEqual([]);
  });

  test('a server name is sent trimmed and closes the dialog; blanks keep it open and send nothing', () => {
    const open = stateWith({ createGuildOpen: true });
    const created = run([{ type: 'createGuild', name: '  Club  ' }], open);
    expect(requestsOf(created.effects)).toEqual([{ type: 'CREATE_GUILD', name: 'Club' }]);
    expect(created.state.createGuildOpen).toBe(false);
    const blank = run([{ type: 'createGuild', name: '  ' }], open);
    expect(blank.effects).toEqual([]);
    expect(blank.state.createGuildOpen).toBe(true);
  });
});

describe('guild records and dialogs', () => {
  test('a guild changed in the settings replaces every copy, and only those', () => {
    const renamed = { ...alpha, name: 'Renamed' };
    const start = stateWith({ guilds: [alpha, beta, alpha] });
    const { state, effects } = run([{ type: 'updateGuild', guild: renamed }], start);
    expect(state.guilds).toEqual([renamed, beta, renamed]);
    expect(effects).toEqual([]);
  });

  test('each dialog flag opens and closes on its own', () => {
    const flags = (s: GuildState) => [s.createGuildOpen, s.inviteOpen, s.settingsOpen];
    const set = (dialog: 'createGuild' | 'invite' | 'settings', open: boolean): GuildInput => ({
      type: 'setGuildDialog',
      dialog,
      open,
    });
    expect(flags(run([set('createGuild', true)]).state)).toEqual([true, false, false]);
    expect(flags(run([set('invite', true)]).state)).toEqual([false, true, false]);
    expect(flags(run([set('settings', true)]).state)).toEqual([false, false, true]);
    expect(flags(run([set('invite', true), set('settings', true), set('invite', false)]).state)).toEqual([
      false,
      false,
      true,
    ]);
  });
});
