// A signed-in session resumed on a new connection with the token its sign-in issued: answered and
// served at once, seen by friends, refused when the token is not live, and still good after the
// relay restarts.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { RelayFixture, type User, relayFeatures } from './relayFixture';
import { type TestClient, freshKeys, password } from './testClient';

const policyViolation = 1008;
let fixture: RelayFixture;
let serial = 0;
/** A user name no other test uses. */
const unique = (name: string) => `${name}${String((serial += 1))}`;

beforeAll(async () => {
  fixture = await RelayFixture.start();
});

afterAll(async () => {
  await fixture.stop();
});

/** ann and bob, friends, each on one connection, and ann has written to bob. */
async function friends(): Promise<[User, User]> {
  const ann = await fixture.signUp(unique('ann'));
  const bob = await fixture.signUp(unique('bob'));
  ann.client.send({ type: 'SEND_FRIEND_REQUEST', recipient: bob.name });
  const request = await bob.client.next('FRIEND_REQUEST_RECEIVED');
  bob.client.send({ type: 'ACCEPT_FRIEND_REQUEST', requestId: request.id });
  await bob.client.expectFrames({ type: 'FRIEND_ADDED' });
  ann.client.send({ type: 'SEND_MSG', recipient: bob.name, content: 'hello' });
  await ann.client.expectFrames({ type: 'FRIEND_ADDED' });
  await bob.client.next('NEW_MSG');
  return [ann, bob];
}

/** The answer to a resume that signed the connection in as `user`. */
const resumedAs = (user: User) => ({ type: 'SESSION_RESUMED', userId: user.id, username: user.name, features: relayFeatures });

/** The token and a fetch written in the same tick, as a reconnecting interface does. */
async function resumeAndFetch(token: string): Promise<TestClient> {
  const client = await fixture.connect();
  client.send({ type: 'RESUME_SESSION', sessionToken: token });
  client.send({ type: 'FETCH_CONVERSATIONS' });
  return client;
}

test('a resumed connection is answered, served what follows the token, and friends see it', async () => {
  const [ann, bob] = await friends();
  await ann.client.close();
  await bob.client.expectFrames({ type: 'FRIEND_OFFLINE', username: ann.name });

  const again = await resumeAndFetch(ann.sessionToken);
  await again.expectFrames(resumedAs(ann), { type: 'ALL_CONVERSATIONS', conversations: [bob.name] });
  await bob.client.expectFrames({ type: 'FRIEND_ONLINE', username: ann.name });
  expect(fixture.relay.output()).toContain(`resumed session as ${ann.name}\n`);
  expect(fixture.relay.output()).not.toContain(ann.sessionToken);
});

test('a token that is not live gets one ERROR and the connection stays signed out', async () => {
  const ann = await fixture.signUp(unique('ann'));
  const wrong = `${ann.sessionToken.slice(0, -1)}${ann.sessionToken.endsWith('A') ? 'B' : 'A'}`;
  const stranger = await resumeAndFetch(wrong);
  await stranger.expectFrames(
    { type: 'ERROR', message: 'Session expired; sign in again' },
    { type: 'ERROR', message: 'Not signed in' },
  );
});

test('a token still signs in after the relay restarts on the same database', async () => {
  const [ann, bob] = await friends();
  await fixture.restart();
  const again = await resumeAndFetch(ann.sessionToken);
  await again.expectFrames(resumedAs(ann), { type: 'ALL_CONVERSATIONS', conversations: [bob.name] });
});

test('requests written back to back around a sign-in are served in order, as whoever it signed in', async () => {
  const bob = await fixture.signUp(unique('bob'));
  const name = unique('ann');
  const client = await fixture.connect();
  client.send({ type: 'REGISTER', username: name, password, ...freshKeys() });
  client.send({ type: 'LOGIN', username: name, password: 'wrong' });
  client.send({ type: 'FETCH_CONVERSATIONS' });
  client.send({ type: 'LOGIN', username: name, password });
  client.send({ type: 'FETCH_CONVERSATIONS' });
  client.send({ type: 'SEND_MSG', recipient: bob.name, content: 'in order' });
  client.send({ type: 'FETCH_MSGS', withUser: bob.name });
  await client.next('REGISTER_SUCCESS');
  expect(await client.next('ERROR')).toEqual({ type: 'ERROR', message: 'Invalid username or password' });
  expect(await client.next('ERROR')).toEqual({ type: 'ERROR', message: 'Not signed in' });
  await client.next('LOGIN_SUCCESS');
  expect(await client.next('ALL_CONVERSATIONS')).toEqual({ type: 'ALL_CONVERSATIONS', conversations: [] });
  const history = await client.next('HISTORY');
  expect(history.messages.map((message) => message.content)).toEqual(['in order']);
  expect((await bob.client.next('NEW_MSG')).sender).toBe(name);
});

test('ending a session closes every other connection signed in with it, which hears nothing more', async () => {
  const [ann, bob] = await friends();
  const copy = await fixture.connect();
  await copy.ask({ type: 'RESUME_SESSION', sessionToken: ann.sessionToken }, 'SESSION_RESUMED');
  const elsewhere = await fixture.signIn(ann.name, ann.keys);
  elsewhere.client.send({ type: 'END_SESSION', sessionToken: ann.sessionToken });
  expect((await copy.closed).code).toBe(policyViolation);
  expect((await ann.client.closed).code).toBe(policyViolation);
  bob.client.send({ type: 'SEND_MSG', recipient: ann.name, content: 'after the sign-out' });
  expect((await elsewhere.client.next('NEW_MSG')).content).toBe('after the sign-out');
  expect(copy.drain()).toEqual([]);
  const again = await resumeAndFetch(ann.sessionToken);
  await again.expectFrames(
    { type: 'ERROR', message: 'Session expired; sign in again' },
    { type: 'ERROR', message: 'Not signed in' },
  );
});
