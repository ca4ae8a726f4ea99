// A node killed (SIGKILL) while messages flow through it costs its users a reconnection: their
// friends see them offline within the node expiry's bound, their clients come back through HAProxy
// on another node with their session token, and nothing delivered before the kill is missing.
import { afterAll, beforeAll, expect, test } from 'vitest';
import type { TestClient } from '../relay/testClient';
import { Cluster } from './clusterFixture';

const nodeExpiry = 2;
/** The relay takes a killed node's users offline within 1.2 expiries; the rest is slack for a busy machine. */
const offlineDeadlineMs = nodeExpiry * 1200 + 8000;
let cluster: Cluster;

beforeAll(async () => {
  cluster = await Cluster.start(3, nodeExpiry);
});

afterAll(async () => {
  await cluster.stop();
});

test('a killed node: its user offline to friends, then resumed on another node with nothing lost', async () => {
  const ann = await cluster.signUp('ann', 0);
  const bob = await cluster.signUp('bob', 1);
  ann.client.send({ type: 'SEND_FRIEND_REQUEST', recipient: bob.name });
  const request = await bob.client.next('FRIEND_REQUEST_RECEIVED');
  bob.client.send({ type: 'ACCEPT_FRIEND_REQUEST', requestId: request.id });
  for (const client of [ann.client, bob.client]) await client.expectFrames({ type: 'FRIEND_ADDED' });

  // Both write to each other until ann's node dies under her.
  const annReceived = collect(ann.client);
  const bobReceived = collect(bob.client);
  let flowing = true;
  const writers = [ann, bob].map(async (user, index) => {
    const peer = index === 0 ? bob.name : ann.name;
    for (let serial = 0; flowing; serial += 1) {
      if (user.client.socket.readyState === user.client.socket.OPEN) {
        user.client.send({ type: 'SEND_MSG', recipient: peer, content: `${user.name} ${String(serial)}` });
      }
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
  });
  await waitUntil(() => annReceived.length >= 20 && bobReceived.filter((frame) => frame.type === 'NEW_MSG').length >= 20, 'messages both ways');
  await cluster.kill(0);
  await ann.client.closed;
  flowing = false;
  await Promise.all(writers);

  await waitUntil(
    () => bobReceived.some((frame) => frame.type === 'FRIEND_OFFLINE' && frame.username === ann.name),
    `ann offline to bob within ${String(offlineDeadlineMs)} ms`,
    offlineDeadlineMs,
  );

  const annAgain = await cluster.connect();
  expect(await annAgain.ask({ type: 'RESUME_SESSION', sessionToken: ann.sessionToken }, 'SESSION_RESUMED')).toMatchObject({
    userId: ann.id,
  });
  await waitUntil(
    () => bobReceived.some((frame) => frame.type === 'FRIEND_ONLINE' && frame.username === ann.name),
    'ann online to bob again',
  );
  await waitUntil(() => cluster.signIns(ann.name, 1) + cluster.signIns(ann.name, 2) === 1, 'ann resumed on a live node');

  const history = await annAgain.ask({ type: 'FETCH_MSGS', withUser: bob.name }, 'HISTORY');
  const stored = new Set(history.messages.map((message) => message.id));
  const delivered = [...annReceived, ...bobReceived].filter((frame) => frame.type === 'NEW_MSG');
  expect(delivered.filter((message) => !stored.has(message.id))).toEqual([]);
  // bob's node never went away, so everything he wrote is kept, in the order he wrote it.
  const fromBob = history.messages.filter((message) => message.sender === bob.name).map((message) => message.content);
  expect(fromBob.length).toBeGreaterThanOrEqual(20);
  expect(fromBob).toEqual(fromBob.map((_, serial) => `${bob.name} ${String(serial)}`));
});

type Frame = ReturnType<TestClient['drain']>[number];

/** Every frame `client` receives from now on, gathered as it comes. */
function collect(client: TestClient): Frame[] {
  const frames: Frame[] = [];
  const gather = () => { frames.push(...client.drain()); };
  // Registered after the client's own listener, so the frame is already decoded.
  client.socket.on('message', gather);
  return frames;
}

async function waitUntil(ready: () => boolean, what: string, deadlineMs = 20_000): Promise<void> {
  const deadline = Date.now() + deadlineMs;
  while (!ready()) {
    if (Date.now() > deadline) throw new Error(`timed out: ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}
