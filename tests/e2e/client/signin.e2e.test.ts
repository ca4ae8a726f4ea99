// Registration, sign-in, automatic sign-in and sign-out in Chromium against the real relay; two
// browser contexts are two machines.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { TestClient, freshKeys } from '../relay/testClient';
import { type Client, ClientFixture, WAIT_MS } from './clientFixture';
import { keyringFor, logIn, register, signedIn, uniqueName, waitForDialog } from './sessionSteps';

let fixture: ClientFixture;

beforeAll(async () => {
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

describe('sign-in', () => {
  test('register, then log in with the typed fields kept; a reconnection resumes without a LOGIN', async () => {
    const client = await (await fixture.newMachine()).openClient();
    const name = uniqueName('ada');
    await register(client, name, 'pw 1');
    expect(await client.page.getByLabel('Username').inputValue()).toBe(name);
    await client.page.getByRole('button', { name: 'Log In' }).click();
    await signedIn(client);
    await expect.poll(() => client.sentTypes()).toEqual(['REGISTER', 'LOGIN', ...FETCHES]);
    expect(client.consoleLines).toContain(`Fetching conversations for: ${name}`);

    const before = lastConnection(client);
    await client.dropConnection();
    await expect.poll(() => lastConnection(client), { timeout: WAIT_MS }).toBeGreaterThan(before);
    const again = lastConnection(client);
    await expect.poll(() => receivedTypes(client, again), { timeout: WAIT_MS }).toContain('GUILDS_LIST');
    expect(client.sentTypes(again)).toEqual(['RESUME_SESSION', ...FETCHES]);
    expect(receivedTypes(client, again)).not.toContain('ERROR');
    await signedIn(client);
  });

  test('a wrong password and a wrapped key that does not open leave the login screen up', async () => {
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
    await expect.poll(() => client.sentTypes()).toEqual(['LOGIN', 'LOGIN']);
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
    expect(keyring.get('autoLoginPassword')).toBe('pw');

    const before = lastConnection(client);
    await client.page.reload();
    await signedIn(client);
    expect(client.frames.filter((frame) => frame.connection > before && frame.direction === 'sent')[0]?.text).toBe(
      JSON.stringify({ type: 'LOGIN', username: name, password: 'pw' }),
    );

    const signedInAt = lastConnection(client);
    const { sessionToken } = JSON.parse(
      client.frames.filter((frame) => frame.connection === signedInAt && frame.direction === 'received')[0]?.text ?? '{}',
    ) as { sessionToken?: string };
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
  });
});
