// What the relay does with frames it will not serve, floods and readers that stop reading.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { requestVectors } from '../../../client/testing/testVectors';
import { RelayFixture, type User } from './relayFixture';
import type { TestClient } from './testClient';
import { sleep } from './testClient';
import { waitTimeoutMs, within } from './within';

const maxFrameBytes = 64 * 1024;

let fixture: RelayFixture;
let ann: User;
let bob: User;

beforeAll(async () => {
  // No reply costs more than its request here, so that a reader that stops reading can ask for more
  // than its queue holds at once: a reader paced for its replies would take far longer to fill it.
  fixture = await RelayFixture.start({ flags: ['--reply-bytes-per-request', String(64 * 1024 * 1024)] });
  ann = await fixture.signUp('ann');
  bob = await fixture.signUp('bob');
});

afterAll(async () => {
  await fixture.stop();
});

/** A request padded with spaces to exactly `bytes` bytes. */
const padded = (bytes: number) => {
  const request = JSON.stringify({ type: 'GET_PUBLIC_KEY', username: 'ann' });
  return request.slice(0, -1) + ' '.repeat(bytes - request.length) + '}';
};

/** Round-trip times of a small request, in milliseconds, one after another. */
async function roundTrips(client: TestClient, count: number): Promise<number[]> {
  const times = [];
  for (let i = 0; i < count; i += 1) {
    const start = performance.now();
    await client.ask({ type: 'GET_PUBLIC_KEY', username: ann.name }, 'PUBLIC_KEY');
    times.push(performance.now() - start);
  }
  return times;
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] ?? NaN;

describe('frames the relay will not serve close the connection', () => {
  test.each([
    ['a text frame over 64 KiB', (client: TestClient) => { client.sendText(padded(maxFrameBytes + 1)); }, 1009],
    ['invalid UTF-8', (client: TestClient) => { client.socket.send(Buffer.from('{"type":"\xff"}', 'latin1'), { binary: false }); }, 1007],
    ['a binary frame', (client: TestClient) => { client.socket.send(Buffer.from('{"type":"FETCH_GUILDS"}'), { binary: true }); }, 1003],
  ])('%s', async (_, send, code) => {
    const client = await fixture.connect();
    send(client);
    expect((await within(client.closed, 'the close')).code).toBe(code);
    // The relay goes on serving everyone else.
    await roundTrips(bob.client, 1);
  });

  test('a frame of exactly 64 KiB is served', async () => {
    const client = await fixture.connect();
    client.sendText(padded(maxFrameBytes));
    await client.expectFrames({ type: 'ERROR', message: 'Not signed in' });
  });
});

test('every frame that is not a known request gets one ERROR and nothing else', async () => {
  const { bad } = requestVectors();
  const anyText: unknown = expect.any(String);
  for (const vector of bad) ann.client.sendText(vector.text);
  await ann.client.expectFrames(...bad.map(() => ({ type: 'ERROR', message: anyText })));
  await bob.client.expectNothing();
  await roundTrips(ann.client, 1);
});

test('a flood from one connection leaves another its round-trip time', async () => {
  const flooder = await fixture.signIn(ann.name, ann.keys);
  const quiet = median(await roundTrips(bob.client, 20));
  for (let i = 0; i < 5000; i += 1) flooder.client.send({ type: 'FETCH_CONVERSATIONS' });
  const flooded = median(await roundTrips(bob.client, 20));
  expect(flooded / quiet).toBeLessThan(10);
  // A close would wait behind the flood still unread in the socket.
  flooder.client.socket.terminate();
});

test('a reader that stops reading is dropped and the relay keeps serving', async () => {
  const reader = await fixture.signUp('slowreader');
  // Each history reply is about a megabyte: the relay's byte budget for one reply.
  const bulky = 'x'.repeat(60_000);
  for (let i = 0; i < 20; i += 1) ann.client.send({ type: 'SEND_MSG', recipient: reader.name, content: bulky });
  for (let i = 0; i < 20; i += 1) await reader.client.next('NEW_MSG');

  reader.client.socket.pause();
  for (let i = 0; i < 50; i += 1) reader.client.send({ type: 'FETCH_MSGS', withUser: ann.name });
  const deadline = Date.now() + waitTimeoutMs;
  while (!fixture.relay.output().includes('slow reader') && Date.now() < deadline) {
    await roundTrips(bob.client, 1);
    await sleep(50);
  }
  expect(fixture.relay.output()).toContain('slow reader');
  await roundTrips(bob.client, 3);

  reader.client.socket.resume();
  // Dropped without a close handshake: a reader that does not read would not read that either.
  expect((await within(reader.client.closed, 'the drop')).code).toBe(1006);
  expect(reader.client.drain().length).toBeLessThan(50);
});
