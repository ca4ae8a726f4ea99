// Readers that stop reading, many at once: past the relay's send budget the ones with the most
// waiting are dropped, everyone else is still served, and the relay's memory goes back once the
// readers have gone.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { rssKiB } from './processFigures';
import { RelayFixture, type User } from './relayFixture';
import { type TestClient, sleep } from './testClient';

const budgetBytes = 16 * 1024 * 1024;
const slowReaders = 16;
// Each history reply is about a megabyte; seven stay under one reader's own limit (8 MiB), so it
// is the shared budget that drops them.
const fetchesEach = 7;
const settleTimeoutMs = 60_000;
const rssSlackKiB = 20 * 1024;

let fixture: RelayFixture;
let ann: User;
let reader: User;

beforeAll(async () => {
  fixture = await RelayFixture.start({ flags: ['--max-queued-bytes-total', String(budgetBytes)] });
  ann = await fixture.signUp('ann');
  reader = await fixture.signUp('reader');
  const bulky = 'x'.repeat(60_000);
  for (let i = 0; i < 20; i += 1) ann.client.send({ type: 'SEND_MSG', recipient: reader.name, content: bulky });
  for (let i = 0; i < 20; i += 1) await reader.client.next('NEW_MSG');
});

afterAll(async () => {
  await fixture.stop();
});

/** The relay's resident memory in KiB, as the kernel counts it. */
const relayRssKiB = () => rssKiB(fixture.relay.pid);

const budgetDrops = () => fixture.relay.output().split('\n').filter((line) => line.includes('send budget ran out')).length;

async function resumed(): Promise<TestClient> {
  const client = await fixture.connect();
  await client.ask({ type: 'RESUME_SESSION', sessionToken: reader.sessionToken }, 'SESSION_RESUMED');
  return client;
}

test('past the send budget the slowest readers are dropped, others are served, and memory goes back', async () => {
  // Warm up what a normal reader costs, so the baseline is the relay at work rather than at rest.
  await reader.client.ask({ type: 'FETCH_MSGS', withUser: ann.name }, 'HISTORY');
  const before = relayRssKiB();

  const slow: TestClient[] = [];
  for (let i = 0; i < slowReaders; i += 1) slow.push(await resumed());
  for (const client of slow) {
    client.socket.pause();
    for (let i = 0; i < fetchesEach; i += 1) client.send({ type: 'FETCH_MSGS', withUser: ann.name });
  }

  const deadline = Date.now() + settleTimeoutMs;
  let peak = before;
  while (budgetDrops() === 0 && Date.now() < deadline) {
    // A reader that reads keeps being served throughout.
    await reader.client.ask({ type: 'FETCH_MSGS', withUser: ann.name }, 'HISTORY');
    peak = Math.max(peak, relayRssKiB());
  }
  expect(budgetDrops(), fixture.relay.output()).toBeGreaterThan(0);
  expect(budgetDrops()).toBeLessThan(slowReaders);
  await reader.client.ask({ type: 'FETCH_MSGS', withUser: ann.name }, 'HISTORY');
  await ann.client.ask({ type: 'GET_PUBLIC_KEY', username: reader.name }, 'PUBLIC_KEY');

  for (const client of slow) client.socket.terminate();
  let after = relayRssKiB();
  while (after > before + rssSlackKiB && Date.now() < deadline) {
    await sleep(500);
    after = relayRssKiB();
  }
  console.log(`relay RSS: ${String(before)} KiB before, ${String(peak)} KiB at the peak, ${String(after)} KiB after`);
  expect(after).toBeLessThanOrEqual(before + rssSlackKiB);
  await reader.client.ask({ type: 'FETCH_MSGS', withUser: ann.name }, 'HISTORY');
});
