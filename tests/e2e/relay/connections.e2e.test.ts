// Connections the relay refuses or closes, so that no one address, and no crowd of sockets that
// never sign in, can take every descriptor it has.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { RelayFixture, type User } from './relayFixture';
import { TestClient, sleep } from './testClient';
import { waitTimeoutMs, within } from './within';

const perAddress = 4;
// Room for a sign-up and a sign-in on one connection when the machine is busy with other suites.
const signInTimeoutSeconds = 4;
const otherAddress = '127.0.0.2';

let fixture: RelayFixture;

beforeAll(async () => {
  fixture = await RelayFixture.start({
    flags: ['--max-connections-per-address', String(perAddress), '--sign-in-timeout', String(signInTimeoutSeconds)],
  });
});

afterAll(async () => {
  await fixture.stop();
});

/** Tries to connect from the default loopback address until the relay lets the connection open. */
async function connectOnceThereIsRoom(): Promise<TestClient> {
  const deadline = Date.now() + waitTimeoutMs;
  for (;;) {
    try {
      return await fixture.connect();
    } catch (error) {
      if (Date.now() > deadline) throw error;
      await sleep(100);
    }
  }
}

const refusals = (address: string) =>
  fixture.relay.output().split('\n').filter((line) => line.includes(`refusing connections from ${address}:`)).length;

test('one address is held to its cap while another still connects and signs in', async () => {
  const ann = await fixture.signUp('ann');
  const held: User[] = [ann];
  while (held.length < perAddress) held.push(await fixture.signIn(ann.name, ann.keys));

  // Refused before the WebSocket handshake, and logged once however often it is tried.
  await expect(fixture.connect()).rejects.toThrow();
  await expect(fixture.connect()).rejects.toThrow();
  expect(refusals('127.0.0.1')).toBe(1);

  const bob = await fixture.signUp('bob', otherAddress);
  await bob.client.ask({ type: 'GET_PUBLIC_KEY', username: ann.name }, 'PUBLIC_KEY');

  // A connection that ends makes room again.
  held.pop()?.client.socket.close();
  const again = await connectOnceThereIsRoom();
  again.socket.close();
  await within(again.closed, 'the close');
  for (const user of held) await user.client.ask({ type: 'GET_PUBLIC_KEY', username: bob.name }, 'PUBLIC_KEY');
});

test('a socket that never signs in is closed at the deadline; one signed in stays', async () => {
  const idle = await fixture.connect(otherAddress);
  const carol = await fixture.signUp('carol', otherAddress);

  const closed = await within(idle.closed, 'the sign-in deadline');
  expect(closed).toEqual({ code: 1008, reason: `not signed in within ${String(signInTimeoutSeconds)} s (1008)` });
  await sleep(signInTimeoutSeconds * 1000);
  await carol.client.ask({ type: 'GET_PUBLIC_KEY', username: carol.name }, 'PUBLIC_KEY');
});
