import { expect, test } from 'vitest';
import type { Category, Channel, Guild } from '../../relay/protocol';
import { channel, guild, stateWith } from '../../testing/guildTesting';
import { boardColumns } from '../settings/boardColumns';
import { idKey } from './ids';
import { sidebarCategories } from './selectors';

const general = channel(1, 0, 'text');
const lounge = channel(2, 1, 'voice');
const roadmap = channel(3, 2, 'text');
const flat = [general, lounge, roadmap];
const projects = (channels: readonly Channel[]): Category => ({ id: 9, name: 'Projects', channels });

const ids = (channels: readonly Channel[]) => channels.map((entry) => idKey(entry.id)).sort();

// The narrow list draws the flat list as it is; the desktop sidebar and the board must not lose any of it.
test.each([
  { shape: 'no categories', fields: { channels: flat } },
  { shape: 'categories covering every channel', fields: { channels: flat, categories: [projects(flat)] } },
  { shape: 'some channels in no category', fields: { channels: flat, categories: [projects([roadmap])] } },
  { shape: 'every category deleted', fields: { channels: flat, categories: [] } },
  { shape: 'an empty category beside loose channels', fields: { channels: flat, categories: [projects([])] } },
  { shape: 'an empty channel list', fields: { channels: [], categories: [projects([])] } },
  { shape: 'no channel list at all', fields: {} },
])('$shape: each channel is reachable once in the sidebar and on the board', ({ fields }) => {
  const shown: Guild = guild('g', fields);
  const every = ids(shown.channels ?? []);

  const sidebar = sidebarCategories(stateWith({ guilds: [shown], activeGuild: 'g' }));
  expect(ids(sidebar.flatMap((group) => group.channels))).toEqual(every);
  expect(ids(boardColumns(shown).flatMap((column) => column.channels))).toEqual(every);
  // Text and voice channels outside the categories can always still be made.
  expect(sidebar.slice(0, 2).map((group) => group.id)).toEqual(['text-channels', 'voice-channels']);
});
