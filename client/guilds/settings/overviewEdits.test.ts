import { describe, expect, test } from 'vitest';
import type { Guild } from '../../relay/protocol';
import { channel, guild } from '../../testing/guildTesting';
import {
  NO_SYSTEM_CHANNEL,
  guildUpdateRequest,
  overviewEditsOf,
  overviewUpdate,
  systemChannelOptions,
} from './overviewEdits';

const full: Guild = guild('g1', {
  name: 'Hall',
  description: 'old topic',
  systemChannelId: 7,
  channels: [channel(7, 0, 'text')],
  categories: [],
  roles: [{ id: 1, name: 'mod', color: '#ffffff', position: 1 }],
  icon: 'https://example.test/i.png',
});

describe('edits taken from the guild', () => {
  test.each([
    { name: 'every field present; a numeric channel id as text', from: full, edits: ['Hall', 'old topic', '7'] },
    { name: 'no description, no system channel', from: guild('g2', { name: 'Bare' }), edits: ['Bare', '', 'disabled'] },
  ])('$name', ({ from, edits: [serverName, description, systemChannelId] }) => {
    expect(overviewEditsOf(from)).toEqual({ serverName, description, systemChannelId });
  });
});

describe('the saved copy', () => {
  test.each([
    {
      name: 'a chosen channel replaces the old one',
      edits: { serverName: 'New', description: 'topic', systemChannelId: '12' },
      changed: { name: 'New', description: 'topic', systemChannelId: '12' },
    },
    {
      name: 'empty texts are saved as empty',
      edits: { serverName: '', description: '', systemChannelId: '7' },
      changed: { name: '', description: '', systemChannelId: '7' },
    },
  ])('$name; every other field is kept', ({ edits, changed }) => {
    expect(overviewUpdate(full, edits)).toEqual({ ...full, ...changed });
  });

  test.each([full, guild('g2')])('"disabled" removes the system channel field (%#)', (from) => {
    const before = structuredClone(from);
    const saved = overviewUpdate(from, { serverName: 'X', description: '', systemChannelId: NO_SYSTEM_CHANNEL });
    expect('systemChannelId' in saved).toBe(false);
    expect(overviewEditsOf(saved).systemChannelId).toBe(NO_SYSTEM_CHANNEL);
    expect(from).toEqual(before);
  });
});

test('only channels typed exactly "text" are offered, in list order', () => {
  const channels = [
    { ...channel('b', 0, 'text'), name: 'general' },
    channel('v', 1, 'voice'),
    channel('m', 2),
    channel('t', 3, 'Text'),
    channel('s', 4, ' text'),
    { ...channel(5, 5, 'text'), name: '<b>news</b>' },
  ];
  expect(systemChannelOptions(channels)).toEqual([
    { value: 'b', label: '# general' },
    { value: '5', label: '# <b>news</b>' },
  ]);
  expect(systemChannelOptions([])).toEqual([]);
});

describe('the request that saves a copy on the relay', () => {
  const withChannels = guild('g1', { name: 'Hall', channels: [channel(7, 0, 'text'), channel('c-8', 1, 'text')] });
  const sent = (edits: { serverName: string; description: string; systemChannelId: string }) =>
    guildUpdateRequest(overviewUpdate(withChannels, edits));

  test.each([
    { name: 'a numeric channel id goes as the number', channel: '7', description: 'topic', systemChannelId: 7 },
    { name: 'a text channel id goes as text', channel: 'c-8', description: '', systemChannelId: 'c-8' },
    { name: 'no system channel goes as null', channel: NO_SYSTEM_CHANNEL, description: '', systemChannelId: null },
    { name: 'a channel the guild no longer has goes as chosen', channel: '9', description: '', systemChannelId: '9' },
  ])('$name; the name goes without surrounding blanks', ({ channel: chosen, description, systemChannelId }) => {
    expect(sent({ serverName: '  New Hall ', description, systemChannelId: chosen })).toEqual({
      type: 'UPDATE_GUILD',
      guildId: 'g1',
      name: 'New Hall',
      description,
      systemChannelId,
    });
  });

  test('a guild that never had a description sends an empty one', () => {
    expect(guildUpdateRequest(guild('g2'))).toMatchObject({ description: '', systemChannelId: null });
  });
});
