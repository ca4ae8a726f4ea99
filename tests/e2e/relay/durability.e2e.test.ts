// A relay killed with SIGKILL in the middle of a burst keeps every message anyone received.
import { afterAll, beforeAll, expect, test } from 'vitest';
import type { RelayMessageOf } from '../../../client/relay/protocol';
import { RelayFixture } from './relayFixture';
import { sqlite } from './relayProcess';
import { sleep } from './testClient';

const burst = 200;
// Past the relay's request burst, so the kill lands while messages are still being read and sent.
const killAfterDeliveries = 80;

let fixture: RelayFixture;

beforeAll(async () => {
  fixture = await RelayFixture.start();
});

afterAll(async () => {
  await fixture.stop();
});

test('every delivered message survives kill -9, and the database stays whole', async () => {
  const ann = await fixture.signUp('ann');
  const bob = await fixture.signUp('bob');
  const delivered: RelayMessageOf<'NEW_MSG'>[] = [];
  bob.client.socket.on('message', () => {
    // Read through the decoder as the frames come, so the count is exact at the moment of the kill.
    delivered.push(...(bob.client.drain() as RelayMessageOf<'NEW_MSG'>[]));
  });
  for (let i = 0; i < burst; i += 1) ann.client.send({ type: 'SEND_MSG', recipient: bob.name, content: `burst ${String(i)}` });

  const deadline = Date.now() + 20_000;
  while (delivered.length < killAfterDeliveries && Date.now() < deadline) await sleep(5);
  expect(delivered.length).toBeGreaterThanOrEqual(killAfterDeliveries);
  await fixture.kill();
  expect(delivered.length).toBeLessThan(burst);
  expect(sqlite(fixture.db, 'PRAGMA integrity_check')).toBe('ok');

  await fixture.startAgain();
  const reader = await fixture.signIn(bob.name, bob.keys);
  const { messages } = await reader.client.ask({ type: 'FETCH_MSGS', withUser: ann.name }, 'HISTORY');
  const stored = new Map(messages.map((message) => [String(message.id), message.content]));
  const missing = delivered.filter((message) => stored.get(String(message.id)) !== message.content);
  expect(missing).toEqual([]);
  // Stored in the order sent, with nothing invented.
  expect(messages.map((message) => message.content)).toEqual(messages.map((_, i) => `burst ${String(i)}`));
  expect(sqlite(fixture.db, 'PRAGMA integrity_check')).toBe('ok');
});
