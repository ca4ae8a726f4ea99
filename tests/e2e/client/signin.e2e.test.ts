// Registration, sign-in, automatic sign-in and sign-out in Chromium against the real relay; two
// browser contexts are two machines.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import {
  deriveAccountKeys,
  derivePasswordKey,
  generateKeyPair,
  initCrypto,
  openSecretKey,
  unwrapPrivateKey,
  wrapPrivateKey,
} from '../../../client/identity/crypto';
import { memoryKeyValueStore } from '../../../client/testing/testStores';
import type { RelayMessageOf } from '../../../client/relay/protocol';
import { TestClient, freshKeys } from '../relay/testClient';
import { type Client, ClientFixture, WAIT_MS } from './clientFixture';
import { conversationPane, openConversation } from './conversationSteps';
import {
  keyringFor,
  logIn,
  register,
  signInDirectly,
  signUp,
  signedIn,
  uniqueName,
  waitForDialog,
} from './sessionSteps';

let fixture: ClientFixture;

beforeAll(async () => {
  await initCrypto();
  fixture = await ClientFixture.start();
});

afterAll(async () => {
  await fixture.stop();
});

const FETCHES = ['FETCH_CONVERSATIONS', 'FETCH_FRIENDS', 'FETCH_GUILDS'];
function storedEntries(page: Page) {
  return page.evaluate(() => ({
    username: localStorage.getItem('username'),
    publicKey: localStorage.getItem('publicKey'),
    autoLoginUsername: localStorage.getItem('autoLoginUsername'),
  }));
}

const lastConnection = (client: Client) => Math.max(...client.frames.map((frame) => frame.connection));
const receivedTypes = (client: Client, connection: number) =>
  client.frames
    .filter((frame) => frame.connection === connection && frame.direction === 'received')
    .map((frame) => (JSON.parse(frame.text) as { type: string }).type);
const sentSince = (client: Client, connection: number) =>
  client.frames.filter((frame) => frame.connection >= connection && frame.direction === 'sent').map((frame) => frame.text);
const lastLoginSuccess = (client: Client) => {
  const text = client.frames.findLast((frame) => frame.text.startsWith('{"type":"LOGIN_SUCCESS"'))?.text ?? '{}';
  return JSON.parse(text) as RelayMessageOf<'LOGIN_SUCCESS'>;
};
/** The password's JSON text, as it would stand in a frame that carried it. */
const inFrame = (password: string) => JSON.stringify(password);

/** The own profile, opened from a message the user sent, as the desktop layout shows it. */
async function ownProfile(client: Client, username: string) {
  const peer = uniqueName('peer');
  const scripted = await TestClient.connect(fixture.relay.url);
  await scripted.ask({ type: 'REGISTER', username: peer, password: 'pw', ...freshKeys() }, 'REGISTER_SUCCESS');
  await scripted.close();
  await openConversation(client, peer);
  const message = { id: 1, sender: username, recipient: peer, content: 'hello', timestamp: 1_700_000_000 };
  client.deliver(JSON.stringify({ type: 'HISTORY', messages: [message] }));
  await conversationPane(client, peer).getByRole('button', { name: `Profile of ${username}` }).click();
  const profile = client.page.getByRole('dialog', { name: username });
  await profile.waitFor();
  return profile;
}
const KEY_READABLE = 'This relay can read your security key: it receives your password.';

describe('sign-in', () => {
  test('register, then log in with the typed fields kept; a reconnection resumes without a LOGIN', async () => {
    const client = await (await fixture.newMachine()).openClient();
    const name = uniqueName('ada');
    await register(client, name, 'pw 1');
    expect(await client.page.getByLabel('Username').inputValue()).toBe(name);
    await client.page.getByRole('button', { name: 'Log In' }).click();
    await signedIn(client);
    const probe = 'GET_ACCOUNT_PARAMS';
    await expect.poll(() => client.sentTypes()).toEqual([probe, 'REGISTER_V2', probe, 'LOGIN_V2', ...FETCHES]);
    expect(client.consoleLines).toContain(`Fetching conversations for: ${name}`);
    expect(sentSince(client, 0).filter((text) => text.includes(inFrame('pw 1')))).toEqual([]);
    expect(client.consoleLines.filter((line) => line.includes('pw 1'))).toEqual([]);

    const before = lastConnection(client);
    await client.dropConnection();
    await expect.poll(() => lastConnection(client), { timeout: WAIT_MS }).toBeGreaterThan(before);
    const again = lastConnection(client);
    await expect.poll(() => receivedTypes(client, again), { timeout: WAIT_MS }).toContain('GUILDS_LIST');
    expect(client.sentTypes(again)).toEqual(['RESUME_SESSION', ...FETCHES]);
    expect(receivedTypes(client, again)).not.toContain('ERROR');
    await signedIn(client);
  });

  test.each([
    {
      name: 'the remembered login signs in again, without an alert',
      forget: false,
      dialogs: [],
      then: 'Sign out',
      sent: ['RESUME_SESSION', 'GET_ACCOUNT_PARAMS', 'LOGIN_V2', ...FETCHES],
    },
    {
      name: 'nothing remembered: the login screen and one message',
      forget: true,
      dialogs: ['Your session has ended. Sign in again.'],
      then: 'Log In',
      sent: ['RESUME_SESSION'],
    },
  ])('a session ended from another connection: $name', async ({ forget, dialogs, then, sent }) => {
    const client = await (await fixture.newMachine()).openClient();
    const name = uniqueName('hal');
    await signUp(client, name, 'pw');
    const { sessionToken = '' } = lastLoginSuccess(client);
    const elsewhere = await TestClient.connect(fixture.relay.url);
    await signInDirectly(elsewhere, name, 'pw');
    elsewhere.send({ type: 'END_SESSION', sessionToken });
    await elsewhere.close();
    if (forget) await client.page.evaluate(() => { localStorage.removeItem('autoLoginUsername'); });

    const before = lastConnection(client);
    const dialogsBefore = client.dialogs.length;
    await client.dropConnection();
    await expect.poll(() => lastConnection(client), { timeout: WAIT_MS }).toBeGreaterThan(before);
    const again = lastConnection(client);
    await expect.poll(() => receivedTypes(client, again)[0], { timeout: WAIT_MS }).toBe('ERROR');
    await client.page.getByRole('button', { name: then }).waitFor({ timeout: WAIT_MS });
    await client.page.waitForTimeout(500); // a fetch on the refused session would go out at once
    expect(client.sentTypes(again)).toEqual(sent);
    expect(client.dialogs.slice(dialogsBefore)).toEqual(dialogs);
  });

  test('a wrong password and a wrapped key that does not open leave the login screen up, not upgraded', async () => {
    const name = uniqueName('bob');
    const relay = await TestClient.connect(fixture.relay.url);
    // Key data that looks right but was never wrapped under this password.
    await relay.ask({ type: 'REGISTER', username: name, password: 'pw', ...freshKeys() }, 'REGISTER_SUCCESS');
    await relay.close();

    const client = await (await fixture.newMachine()).openClient();
    await logIn(client, name, 'wrong');
    await waitForDialog(client, 'Error: Invalid username or password');
    await logIn(client, name, 'pw');
    await waitForDialog(client, 'Failed to decrypt your keys. Did you change your password?');
    // An account made the old way: the password, and no upgrade of a key that did not open.
    await expect.poll(() => client.sentTypes()).toEqual(['GET_ACCOUNT_PARAMS', 'LOGIN', 'GET_ACCOUNT_PARAMS', 'LOGIN']);
    await expect(client.page.getByRole('button', { name: 'Log In' }).isVisible()).resolves.toBe(true);
    expect(client.dialogs).toHaveLength(2);
  });

  test('remembered credentials sign in after a reload; sign-out forgets them and keeps the keys', async () => {
    const machine = await fixture.newMachine();
    const keyring = await keyringFor(machine);
    const client = await machine.openClient();
    const name = uniqueName('cy');
    await register(client, name, 'pw');
    await client.page.getByRole('button', { name: 'Log In' }).click();
    await signedIn(client);
    // Remembered once the relay has signed it in; the keyring write may land just after the view shows.
    await expect.poll(() => keyring.get('autoLoginPassword')).toBe('pw');

    const before = lastConnection(client);
    await client.page.reload();
    await signedIn(client);
    const afterReload = sentSince(client, before + 1);
    expect(afterReload.slice(0, 2).map((text) => (JSON.parse(text) as { type: string }).type)).toEqual([
      'GET_ACCOUNT_PARAMS',
      'LOGIN_V2',
    ]);
    expect(afterReload.filter((text) => text.includes(inFrame('pw')))).toEqual([]);

    const signedInAt = lastConnection(client);
    const { sessionToken } = lastLoginSuccess(client);
    await client.page.getByRole('button', { name: 'Sign out' }).click();
    // The form shows only on an open connection, and an automatic sign-in would go out with it.
    await client.page.getByRole('button', { name: 'Log In' }).waitFor();
    await client.page.waitForTimeout(500);
    expect(client.frames.filter((frame) => frame.connection > signedInAt && frame.direction === 'sent')).toEqual([]);
    // The session ended with the sign-out: its token signs nobody in any more.
    expect(client.frames.filter((frame) => frame.connection === signedInAt).at(-1)?.text).toBe(
      JSON.stringify({ type: 'END_SESSION', sessionToken }),
    );
    const stranger = await TestClient.connect(fixture.relay.url);
    const refused = await stranger.ask({ type: 'RESUME_SESSION', sessionToken: sessionToken ?? '' }, 'ERROR');
    expect(refused.message).toBe('Session expired; sign in again');
    await stranger.close();
    expect(await client.page.getByLabel('Username').inputValue()).toBe('');
    expect(await client.page.getByLabel('Password').inputValue()).toBe('');
    const entries = await storedEntries(client.page);
    expect(entries).toMatchObject({ username: name, autoLoginUsername: null });
    expect(entries.publicKey).toMatch(/^[A-Za-z0-9+/]{43}=$/);
    expect([...keyring.keys()]).toEqual(['secretKey']);
  });

  test('a second machine signing in to the same account recovers the same key pair', async () => {
    const first = await fixture.newMachine();
    const firstKeyring = await keyringFor(first);
    const firstClient = await first.openClient();
    const name = uniqueName('di');
    await register(firstClient, name, 'pw');

    const second = await fixture.newMachine();
    const secondKeyring = await keyringFor(second);
    const secondClient = await second.openClient();
    await logIn(secondClient, name, 'pw');
    await signedIn(secondClient);

    expect(secondKeyring.get('secretKey')).toBe(firstKeyring.get('secretKey'));
    expect((await storedEntries(secondClient.page)).publicKey).toBe((await storedEntries(firstClient.page)).publicKey);
    expect(secondKeyring.get('secretKey')).toMatch(/^[A-Za-z0-9+/]{43}=$/);

    // What the relay keeps opens with the key derived from the password, and not with the old one.
    const { encryptedPrivateKey = '', keyNonce = '', publicKey = '' } = lastLoginSuccess(secondClient);
    const paramsText = secondClient.frames.find((frame) => frame.text.startsWith('{"type":"ACCOUNT_PARAMS"'))?.text;
    const params = JSON.parse(paramsText ?? '{}') as RelayMessageOf<'ACCOUNT_PARAMS'>;
    if (params.version !== 2) throw new Error(`not a version-2 account: ${String(paramsText)}`);
    expect([params.opsLimit, params.memLimit]).toEqual([3, 268435456]);
    expect(openSecretKey({ encryptedPrivateKey, keyNonce }, publicKey, deriveAccountKeys('pw', params).wrapKey)).toBe(
      secondKeyring.get('secretKey'),
    );
    const oldKey = derivePasswordKey('pw', name);
    expect(() => openSecretKey({ encryptedPrivateKey, keyNonce }, publicKey, oldKey)).toThrow();
    expect(() => unwrapPrivateKey(encryptedPrivateKey, keyNonce, 'pw', name)).toThrow();
  });
});

describe('accounts and relays of the base protocol', () => {
  test('an account made the old way signs in with its password once, is upgraded, and after a restart signs in anew', async () => {
    const name = uniqueName('eve');
    const own = generateKeyPair();
    const wrapped = wrapPrivateKey(own.secretKey, 'pw', memoryKeyValueStore({ username: name }));
    const scripted = await TestClient.connect(fixture.relay.url);
    const request = { publicKey: own.publicKey, encryptedPrivateKey: wrapped.encryptedKey, keyNonce: wrapped.nonce };
    await scripted.ask({ type: 'REGISTER', username: name, password: 'pw', ...request }, 'REGISTER_SUCCESS');

    const machine = await fixture.newMachine();
    const keyring = await keyringFor(machine);
    const client = await machine.openClient();
    await logIn(client, name, 'pw');
    await signedIn(client);
    await expect
      .poll(() => client.frames.some((frame) => frame.text === '{"type":"ACCOUNT_UPGRADED"}'), { timeout: WAIT_MS })
      .toBe(true);
    expect(client.sentTypes().filter((type) => !FETCHES.includes(type))).toEqual([
      'GET_ACCOUNT_PARAMS',
      'LOGIN',
      'UPGRADE_ACCOUNT',
    ]);
    expect(keyring.get('secretKey')).toBe(own.secretKey);
    await expect((await ownProfile(client, name)).getByText(KEY_READABLE, { exact: false }).count()).resolves.toBe(0);

    // The password alone no longer signs in; the remembered one does, through the derived key.
    const refused = await scripted.ask({ type: 'LOGIN', username: name, password: 'pw' }, 'ERROR');
    expect(refused.message).toBe('Invalid username or password');
    await scripted.close();
    const before = lastConnection(client);
    keyring.delete('secretKey');
    await client.page.reload();
    await signedIn(client);
    expect(sentSince(client, before + 1).slice(0, 2)).toEqual([
      JSON.stringify({ type: 'GET_ACCOUNT_PARAMS', username: name }),
      expect.stringMatching(/^\{"type":"LOGIN_V2","username":"[^"]+","authKey":"[A-Za-z0-9+/]{43}="\}$/),
    ]);
    expect(keyring.get('secretKey')).toBe(own.secretKey);
  });

  test('a relay that does not know the question gets the sign-in as before, and the profile says what it can read', async () => {
    fixture.relayAnswers = (text) =>
      text.startsWith('{"type":"GET_ACCOUNT_PARAMS"') ? '{"type":"ERROR","message":"Unknown request"}' : undefined;
    try {
      const client = await (await fixture.newMachine()).openClient();
      const name = uniqueName('fay');
      await register(client, name, 'pw');
      await logIn(client, name, 'pw');
      await signedIn(client);
      expect(client.sentTypes().filter((type) => !FETCHES.includes(type))).toEqual([
        'GET_ACCOUNT_PARAMS',
        'REGISTER',
        'GET_ACCOUNT_PARAMS',
        'LOGIN',
      ]);
      expect(client.dialogs).toEqual(['Registration successful! Please login.']);
      const sentLogin = sentSince(client, 0).find((text) => text.startsWith('{"type":"LOGIN"'));
      expect(sentLogin).toBe(JSON.stringify({ type: 'LOGIN', username: name, password: 'pw' }));
      await (await ownProfile(client, name)).getByText(KEY_READABLE, { exact: false }).waitFor();
    } finally {
      fixture.relayAnswers = undefined;
    }
  });

  test('an account that signed in with derived keys never sends its password to a relay that stops offering them', async () => {
    const client = await (await fixture.newMachine()).openClient();
    const name = uniqueName('gus');
    await signUp(client, name, 'pw');
    await client.page.getByRole('button', { name: 'Sign out' }).click();
    await client.page.getByRole('button', { name: 'Log In' }).waitFor();
    fixture.relayAnswers = (text) =>
      text.startsWith('{"type":"GET_ACCOUNT_PARAMS"') ? '{"type":"ERROR","message":"Unknown request"}' : undefined;
    try {
      const before = lastConnection(client);
      await logIn(client, name, 'pw');
      await waitForDialog(
        client,
        'This relay did not offer protected sign-in, which this account uses, so your password was not sent.',
      );
      expect(sentSince(client, before).filter((text) => text.includes(inFrame('pw')))).toEqual([]);
      expect(client.sentTypes(lastConnection(client))).not.toContain('LOGIN');
    } finally {
      fixture.relayAnswers = undefined;
    }
  });
});
