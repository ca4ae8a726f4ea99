// The steps of signing up and in through the interface, shared by the browser suites.
import { randomUUID } from 'node:crypto';
import type { Page } from 'playwright-core';
import { expect, vi } from 'vitest';
import { deriveAccountKeys, initCrypto } from '../../../client/identity/crypto';
import type { TestClient } from '../relay/testClient';
import { type Client, type Machine, WAIT_MS } from './clientFixture';

export const uniqueName = (stem: string) => `${stem}-${randomUUID().slice(0, 8)}`;

/**
 * The desktop host's keyring bridge as a page sees it, kept by the test for one machine, so that
 * remembered secrets outlive a reload as they do in the desktop window.
 */
export async function keyringFor(machine: Machine): Promise<Map<string, string>> {
  const secrets = new Map<string, string>();
  type Request = { op: 'load' } | { op: 'set'; name: string; value: string } | { op: 'remove'; name: string };
  await machine.context.exposeFunction('veltoTestKeyring', (request: Request) => {
    if (request.op === 'load') return Object.fromEntries(secrets);
    if (request.op === 'set') secrets.set(request.name, request.value);
    else secrets.delete(request.name);
    return null;
  });
  await machine.context.addInitScript(() => {
    const page = window as unknown as { veltoTestKeyring: (request: unknown) => Promise<unknown>; webkit: unknown };
    page.webkit = { messageHandlers: { veltoCredentials: { postMessage: (r: unknown) => page.veltoTestKeyring(r) } } };
  });
  return secrets;
}

export async function fillForm(page: Page, username: string, password: string) {
  await page.getByLabel('Username').fill(username);
  await page.getByLabel('Password').fill(password);
}

// vi.waitFor rather than expect.poll, so that the sign-up steps also serve in a suite's setup.
export async function waitForDialog(client: Client, text: string) {
  await vi.waitFor(
    () => {
      expect(client.dialogs).toContain(text);
    },
    { timeout: WAIT_MS },
  );
}

export async function register(client: Client, username: string, password: string) {
  await client.page.getByRole('button', { name: 'Register' }).click();
  await fillForm(client.page, username, password);
  await client.page.getByRole('button', { name: 'Register' }).click();
  await waitForDialog(client, 'Registration successful! Please login.');
  await client.page.getByRole('button', { name: 'Login' }).click();
}

export async function logIn(client: Client, username: string, password: string) {
  await fillForm(client.page, username, password);
  await client.page.getByRole('button', { name: 'Log In' }).click();
}

export const signedIn = (client: Client) => client.page.getByRole('button', { name: 'Sign out' }).waitFor();

/** A new user, registered and signed in on `client`. */
export async function signUp(client: Client, username: string, password = 'pw'): Promise<void> {
  await register(client, username, password);
  await client.page.getByRole('button', { name: 'Log In' }).click();
  await signedIn(client);
}

/**
 * Signs `client` in to an account the interface registered, as the interface does: the account's
 * params, then "LOGIN_V2" with the key derived from the password. Resolves to the user's id.
 */
export async function signInDirectly(client: TestClient, username: string, password: string) {
  const params = await client.ask({ type: 'GET_ACCOUNT_PARAMS', username }, 'ACCOUNT_PARAMS');
  if (params.version !== 2) throw new Error(`${username} signs in with its password`);
  await initCrypto();
  const { authKey } = deriveAccountKeys(password, params);
  return client.ask({ type: 'LOGIN_V2', username, authKey }, 'LOGIN_SUCCESS');
}
