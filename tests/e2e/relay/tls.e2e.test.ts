// The relay over wss:// on loopback, with a certificate made for this run: a client that trusts it
// registers, signs in and fetches; one that does not is turned away in the TLS handshake.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { RelayFixture, relayFeatures } from './relayFixture';
import { TestClient } from './testClient';

let fixture: RelayFixture;

beforeAll(async () => {
  fixture = await RelayFixture.start({ tls: true });
});

afterAll(async () => {
  await fixture.stop();
});

test('a client that trusts the certificate signs up, signs in and fetches over wss://', async () => {
  expect(fixture.relay.url).toMatch(/^wss:\/\/127\.0\.0\.1:\d+$/);
  const ann = await fixture.signUp('ann');
  const again = await fixture.connect();
  again.send({ type: 'RESUME_SESSION', sessionToken: ann.sessionToken });
  again.send({ type: 'FETCH_GUILDS' });
  await again.expectFrames(
    { type: 'SESSION_RESUMED', userId: ann.id, username: ann.name, features: relayFeatures },
    { type: 'GUILDS_LIST', guilds: [] },
  );
  expect(await ann.client.ask({ type: 'FETCH_CONVERSATIONS' }, 'ALL_CONVERSATIONS')).toEqual({
    type: 'ALL_CONVERSATIONS',
    conversations: [],
  });
});

test('a client that does not trust the certificate gets no connection', async () => {
  await expect(TestClient.connect(fixture.relay.url)).rejects.toThrow(/self[- ]signed certificate/);
  await expect.poll(() => fixture.relay.output()).toMatch(/TLS handshake failed from 127\.0\.0\.1/);
});
