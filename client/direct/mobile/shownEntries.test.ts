import { expect, test } from 'vitest';
import type { GuildMessage } from '../../relay/protocol';
import type { MessageEntry } from '../messageEntry';
import { shownEntries } from './shownEntries';

const direct = (id: number, sender: string, recipient: string, isMe: boolean): MessageEntry => ({
  id,
  sender,
  recipient,
  content: `m${String(id)}`,
  timestamp: 1_700_000_000 + id,
  isMe,
  protection: 'sealed',
});

const held: MessageEntry[] = [
  direct(1, 'me', 'ada', true),
  direct(2, 'ada', 'me', false),
  direct(3, 'me', 'bob', true),
  direct(4, 'bob@relay.example', 'me', false),
  direct(5, 'ada@elsewhere', 'me', false),
  direct(6, 'me', '#general', true),
  direct(7, '#general', 'me', false),
  // An own message whose sender carries a host part is still judged by its recipient.
  direct(8, 'me@relay.example', 'ada', true),
];

test.each([
  ['ada', [1, 2, 5, 8]],
  ['bob', [3, 4]],
  ['me', []],
  // A user may be named like a channel; their conversation is still theirs alone.
  ['#general', [6, 7]],
  ['nobody', []],
])('the conversation with %s shows %j', (peer, ids) => {
  expect(shownEntries(peer, held).map((entry) => entry.id)).toEqual(ids);
});

test("a channel's messages are all shown, in order, whoever wrote them", () => {
  const channel: GuildMessage[] = [
    { id: 'temp-1', sender: 'me', content: 'a', timestamp: 1 },
    { id: 9, sender: 'ada@elsewhere', content: 'b', timestamp: 2, encrypted: false },
  ];
  expect(shownEntries('#general', channel)).toEqual(channel);
});
