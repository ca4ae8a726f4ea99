import { describe, expect, test } from 'vitest';
import { type Category, type Guild, type RelayFeature, readFeatures } from '../../relay/protocol';
import type { GuildInput } from './guildState';
import { channel, guild, member, message, run, stateWith } from '../../testing/guildTesting';
import {
  activeChannelMessages,
  activeChannelRecord,
  activeGuildRecord,
  inviteGuildName,
  offersLeave,
  sidebarCategories,
  userRank,
} from './selectors';

const text = channel('t', 0);
const untyped = { id: 'u', name: 'untyped', position: 1 };
const voice = channel('v', 2, 'voice');
const stage = channel('s', 3, 'stage');
const flat = [voice, text, stage, untyped];
const five: Category = { id: 5, name: 'Five', channels: [voice] };
const bare: Category = { id: 6, name: 'Bare' };

const groupsOf = (guilds: Guild[], activeGuild: string | null) =>
  sidebarCategories(stateWith({ guilds, activeGuild })).map((group) => [group.id, group.name, group.channels]);

describe('sidebarCategories', () => {
  test.each([
    {
      name: 'the fallback groups with the channels no category holds, then the categories as stored',
      guild: guild('g', { channels: flat, categories: [bare, five] }),
      groups: [
        ['text-channels', 'Text Channels', [text, untyped]],
        ['voice-channels', 'Voice Channels', []],
        [6, 'Bare', []],
        [5, 'Five', [voice]],
      ],
    },
    {
      name: 'without categories, text (typed or not) and voice in list order; other types nowhere',
      guild: guild('g', { channels: flat }),
      groups: [
        ['text-channels', 'Text Channels', [text, untyped]],
        ['voice-channels', 'Voice Channels', [voice]],
      ],
    },
    {
      name: 'an empty category list falls back too',
      guild: guild('g', { channels: [text], categories: [] }),
      groups: [
        ['text-channels', 'Text Channels', [text]],
        ['voice-channels', 'Voice Channels', []],
      ],
    },
  ])('$name', ({ guild: g, groups }) => {
    expect(groupsOf([g], 'g')).toEqual(groups);
  });

  test.each([
    { name: 'on the home view', activeGuild: null },
    { name: 'for a selected guild the list no longer holds', activeGuild: 'gone' },
  ])('two empty fallback groups $name', ({ activeGuild }) => {
    expect(groupsOf([guild('g', { channels: flat })], activeGuild)).toEqual([
      ['text-channels', 'Text Channels', []],
      ['voice-channels', 'Voice Channels', []],
    ]);
  });

  test('follows the events: the first category keeps the loose channels, deleting the last leaves them as before', () => {
    const start = stateWith({ guilds: [guild('g', { channels: flat })], activeGuild: 'g' });
    const created: GuildInput = { type: 'CATEGORY_CREATED', guildId: 'g', category: bare };
    const afterCreate = run([created], start).state;
    expect(sidebarCategories(afterCreate)).toEqual([
      { id: 'text-channels', name: 'Text Channels', channels: [text, untyped] },
      { id: 'voice-channels', name: 'Voice Channels', channels: [voice] },
      { id: 6, name: 'Bare', channels: [] },
    ]);

    const afterDelete = run([{ type: 'CATEGORY_DELETED', guildId: 'g', categoryId: '6' }], afterCreate).state;
    expect(sidebarCategories(afterDelete).map((group) => group.channels)).toEqual([[text, untyped], [voice]]);
  });
});

describe('the active records', () => {
  const first = guild('g', {
    name: 'First',
    channels: [channel(1)],
    categories: [{ id: 9, name: 'N', channels: [channel(2)] }],
  });
  const second = guild('g', { name: 'Second' });

  test.each([
    {
      name: 'the first guild of the id and its channel, matched across forms',
      activeGuild: 'g',
      activeChannel: '1',
      guildName: 'First',
      channelId: 1,
    },
    {
      name: 'a channel held only by a category is not found',
      activeGuild: 'g',
      activeChannel: 2,
      guildName: 'First',
      channelId: undefined,
    },
    {
      name: 'nothing on the home view',
      activeGuild: null,
      activeChannel: 1,
      guildName: undefined,
      channelId: undefined,
    },
    {
      name: 'nothing for a guild no longer listed',
      activeGuild: 'gone',
      activeChannel: 1,
      guildName: undefined,
      channelId: undefined,
    },
  ])('$name', ({ activeGuild, activeChannel, guildName, channelId }) => {
    const state = stateWith({ guilds: [first, second], activeGuild, activeChannel });
    expect(activeGuildRecord(state)?.name).toBe(guildName);
    expect(activeChannelRecord(state)?.id).toBe(channelId);
    expect(inviteGuildName(state)).toBe(guildName ?? 'Server');
  });

  test('the messages of the active channel, whichever form its id takes', () => {
    const channelMessages = new Map([['7', [message(1)]]]);
    expect(activeChannelMessages(stateWith({ channelMessages, activeChannel: 7 }))).toEqual([message(1)]);
    expect(activeChannelMessages(stateWith({ channelMessages, activeChannel: 8 }))).toEqual([]);
    expect(activeChannelMessages(stateWith({ channelMessages, activeChannel: null }))).toEqual([]);
  });

  test.each([
    { name: 'the rank of the first entry of the user', username: 'ann', rank: 'admin' },
    { name: 'none for a member without one', username: 'bob', rank: undefined },
    { name: 'none for a user not in the list', username: 'cat', rank: undefined },
  ])('$name', ({ username, rank }) => {
    const members = [member('ann', 1, { role: 'admin' }), member('bob', 2), member('ann', 3, { role: 'owner' })];
    expect(userRank(stateWith({ members }), username)).toBe(rank);
  });
});

describe('offersLeave', () => {
  const owning = stateWith({ activeGuild: 'g1', members: [member('ann', 1, { role: 'owner' }), member('bob', 2)] });
  const memberEvents: RelayFeature[] = ['memberEvents'];

  test.each([
    { name: 'not by a relay that reports no departures', guildId: 'g2', features: ['guildSettings'], offered: false },
    { name: 'a guild whose members are not held', guildId: 'g2', features: memberEvents, offered: true },
    { name: 'not the active guild to its owner', guildId: 'g1', features: memberEvents, offered: false },
  ] as const)('$name', ({ guildId, features, offered }) => {
    expect(offersLeave(owning, guildId, 'ann', readFeatures(features))).toBe(offered);
  });

  test('the active guild to a member without the owner rank', () => {
    expect(offersLeave(owning, 'g1', 'bob', readFeatures(memberEvents))).toBe(true);
  });
});
