import { describe, expect, test } from 'vitest';
import { type Guild, type RelayFeature, readFeatures } from '../../relay/protocol';
import type { GuildInput, GuildState } from './guildState';
import { annContext, channel, guild, requestsOf, run, stateWith } from '../../testing/guildTesting';
import { reduceGuilds } from './reduceGuilds';
import { saveRefused } from './settingsSave';

const hall = guild('g1', { name: 'Hall', description: 'old', systemChannelId: 1, channels: [channel(1, 0, 'text')] });
const other = guild('g2', { name: 'Other' });
const start = stateWith({ guilds: [hall, other], activeGuild: 'g1', settingsOpen: true });
const relayWith = (...features: RelayFeature[]) => annContext(true, readFeatures(features));

const save = (copy: Guild): GuildInput => ({ type: 'updateGuild', guild: copy });
const updated = (guildId: string, name: string, description: string, systemChannelId?: number): GuildInput =>
  systemChannelId === undefined
    ? { type: 'GUILD_UPDATED', guildId, name, description }
    : { type: 'GUILD_UPDATED', guildId, name, description, systemChannelId };

describe('saving the overview', () => {
  const renamed: Guild = { ...hall, name: ' Big Hall ', description: 'new', systemChannelId: '1' };

  test.each([
    { name: 'a relay of the base protocol', features: [], outcome: 'localOnly', sent: [] },
    { name: 'a relay without guild settings', features: ['memberEvents', 'historyPages'], outcome: 'localOnly', sent: [] },
    {
      name: 'a relay that keeps guild settings',
      features: ['guildSettings'],
      outcome: 'pending',
      sent: [{ type: 'UPDATE_GUILD', guildId: 'g1', name: 'Big Hall', description: 'new', systemChannelId: 1 }],
    },
  ] as const)('with $name the copy applies at once; outcome $outcome', ({ features, outcome, sent }) => {
    const { state, effects } = run([save(renamed)], start, relayWith(...features));
    expect(state.guilds).toEqual([renamed, other]);
    expect(state.settingsSave).toEqual({ guildId: 'g1', outcome });
    expect(requestsOf(effects)).toEqual(sent);
  });

  test.each([
    { name: 'the answer for the guild saved', input: updated('g1', 'Big Hall', 'new', 1), outcome: 'saved' },
    { name: 'an answer for another guild', input: updated('g2', 'Renamed', ''), outcome: 'pending' },
    { name: 'the settings opened afresh', input: { type: 'setGuildDialog', dialog: 'settings', open: true }, outcome: null },
  ] as const)('waiting for the relay, then $name', ({ input, outcome }) => {
    const { state } = run([save(renamed), input], start, relayWith('guildSettings'));
    expect(state.settingsSave?.outcome ?? null).toBe(outcome);
  });

  test('an ERROR while waiting keeps the copy on this device; one after the answer changes nothing', () => {
    const pending = run([save(renamed)], start, relayWith('guildSettings')).state;
    expect(saveRefused(pending).settingsSave).toEqual({ guildId: 'g1', outcome: 'localOnly' });
    const saved = run([updated('g1', 'Big Hall', 'new', 1)], pending).state;
    expect(saveRefused(saved)).toBe(saved);
    expect(saveRefused(start)).toBe(start);
  });
});

describe('GUILD_UPDATED', () => {
  test.each([
    {
      name: 'with a system channel',
      input: updated('g1', 'New', 'topic', 2),
      after: { ...hall, name: 'New', description: 'topic', systemChannelId: 2 },
    },
    {
      name: 'without one, which drops the held one',
      input: updated('g1', 'New', ''),
      after: guild('g1', { name: 'New', description: '', channels: hall.channels }),
    },
  ])('replaces name, description and system channel of every copy, $name', ({ input, after }) => {
    const twice: GuildState = { ...start, guilds: [hall, other, hall] };
    const { state, effects } = run([input], twice);
    expect(state.guilds).toEqual([after, other, after]);
    expect(effects).toEqual([]);
  });

  test('an unknown guild changes nothing', () => {
    expect(reduceGuilds(start, updated('g9', 'X', ''), annContext()).state).toBe(start);
  });
});
