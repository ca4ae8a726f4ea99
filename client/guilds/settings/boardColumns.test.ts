import { expect, test } from 'vitest';
import { channel, guild } from '../../testing/guildTesting';
import { boardColumns } from './boardColumns';

const general = channel(1, 0, 'text');
const lounge = channel(2, 1, 'voice');

test.each([
  {
    name: 'no categories field: one stand-in column with every channel, not deletable',
    fields: { channels: [general, lounge] },
    columns: [{ id: 'default', name: 'Uncategorized', channels: [general, lounge], deletable: false }],
  },
  {
    name: 'no field and no channels: the stand-in column, empty',
    fields: {},
    columns: [{ id: 'default', name: 'Uncategorized', channels: [], deletable: false }],
  },
  { name: 'an empty list and no channels: no column at all', fields: { channels: [], categories: [] }, columns: [] },
  {
    name: 'an empty list: the stand-in column keeps the channels',
    fields: { channels: [general], categories: [] },
    columns: [{ id: 'default', name: 'Uncategorized', channels: [general], deletable: false }],
  },
  {
    name: 'a list holding every channel: its categories in order, a missing channel list as none',
    fields: {
      channels: [lounge],
      categories: [
        { id: 9, name: 'Voice', channels: [lounge] },
        { id: 'default', name: 'Named like the stand-in' },
      ],
    },
    columns: [
      { id: 9, name: 'Voice', channels: [lounge], deletable: true },
      { id: 'default', name: 'Named like the stand-in', channels: [], deletable: true },
    ],
  },
  {
    name: 'a list leaving channels out: the stand-in column with those first',
    fields: { channels: [general, lounge], categories: [{ id: 9, name: 'Voice', channels: [lounge] }] },
    columns: [
      { id: 'default', name: 'Uncategorized', channels: [general], deletable: false },
      { id: 9, name: 'Voice', channels: [lounge], deletable: true },
    ],
  },
])('$name', ({ fields, columns }) => {
  expect(boardColumns(guild('g1', fields))).toEqual(columns);
});
