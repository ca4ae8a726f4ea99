// Signing in through the real window: a new user registers and logs in with the keyboard against
// the real relay, the next start of the process signs in by itself with the password remembered in
// the keyring (and in no file), and the gear forgets it again, also when the keyring was locked at
// start. A keyring that does not answer keeps neither the first screen nor the relay waiting.
import { randomUUID } from 'node:crypto';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';

import { afterAll, afterEach, beforeAll, describe, expect, test } from 'vitest';

import { generateKeyPair, initCrypto, wrapPrivateKey } from '../../../client/identity/crypto';
import { memoryKeyValueStore } from '../../../client/testing/testStores';
import { RelayProcess, scratchDirectory } from '../relay/relayProcess.ts';
import { TestClient } from '../relay/testClient.ts';
import { filesContaining } from './files.ts';
import { createProfile, HostProcess, type Profile } from './hostProcess.ts';
import { Keyring } from './keyring.ts';
import { switchModeAndSubmit, typeCredentials } from './loginForm.ts';
import { sleep, waitFor } from './wait.ts';
import { startVirtualDisplay, type VirtualDisplay, X11 } from './x11.ts';

const veltoExecutable = process.env.VELTO_EXE ?? '';
const closeWindowTool = join(dirname(veltoExecutable), 'velto-close-window');
// The page dials the endpoint compiled into the executable, so the relay has to listen there.
const relayPort = Number(new URL(process.env.VELTO_RELAY_ENDPOINT ?? 'ws://127.0.0.1:8787').port);

const windowTitle = '^Velto$';
const keyringPassword = 'test-keyring-password';

describe('signing in through the desktop window', () => {
  let display: VirtualDisplay;
  let x11: X11;
  let relay: RelayProcess;
  let profile: Profile;
  const hosts: HostProcess[] = [];
  const keyrings: Keyring[] = [];
  const teardown: (() => unknown)[] = []; // whatever the set-up got to start, in reverse

  beforeAll(async () => {
    for (const built of [veltoExecutable, closeWindowTool]) {
      if (!existsSync(built)) throw new Error(`${built} is missing: set VELTO_EXE to velto of a test build`);
    }
    display = await startVirtualDisplay();
    teardown.unshift(display.stop);
    x11 = new X11(display.name, closeWindowTool);
    const scratch = scratchDirectory();
    teardown.unshift(scratch.remove);
    relay = await RelayProcess.start(scratch.db, relayPort);
    teardown.unshift(() => relay.stop());
    profile = await createProfile();
    teardown.unshift(profile.remove);
  });

  afterEach(async () => {
    await stopAll();
  });

  afterAll(async () => {
    for (const step of teardown.splice(0)) await step();
  });

  async function stopAll(): Promise<void> {
    await Promise.all(hosts.splice(0).map((host) => host.stop()));
    await Promise.all(keyrings.splice(0).map((keyring) => keyring.stop()));
  }

  /**
   * Starts velto in `inProfile` with its keyring unlocked, locked, or not answering at all (until
   * resumed); the main window once it shows.
   */
  async function launch(
    inProfile = profile,
    keyringState: 'unlocked' | 'locked' | 'silent' = 'unlocked',
  ): Promise<[HostProcess, Keyring, string]> {
    let keyring: Keyring | undefined;
    const host = await HostProcess.launch(veltoExecutable, inProfile, display.name, async (env) => {
      keyring = await Keyring.start(env, keyringState === 'locked' ? undefined : keyringPassword);
      keyrings.push(keyring);
      if (keyringState === 'silent') keyring.pause();
    });
    hosts.push(host);
    if (keyring === undefined) throw new Error('the keyring did not start');
    return [host, keyring, await x11.mainWindow(windowTitle)];
  }

  /** Closes the window as a person would, so that the process ends having written out its storage. */
  async function close(host: HostProcess, window: string): Promise<void> {
    await x11.close(window);
    expect(await host.waitForExit(10_000)).toEqual({ code: 0, signal: null });
    await stopAll();
  }

  /** Waits for a modal dialog over `window` and accepts it with Enter. */
  async function acceptDialog(window: string): Promise<void> {
    await waitFor('a dialog over the window', async () =>
      (await x11.dialogsOver(window, windowTitle)).length === 1 ? true : undefined,
    );
    await x11.key('Return');
    await waitFor('the dialog to close', async () =>
      (await x11.dialogsOver(window, windowTitle)).length === 0 ? true : undefined,
    );
  }

  /**
   * From the rail's top corner, Tab passes the rail's home, add-server and search buttons, then the
   * sidebar's Home, Friends, new-conversation, sound and notification buttons (a new user has no
   * guilds and no conversations) and lands on the gear.
   */
  async function signOut(window: string): Promise<void> {
    await x11.click(window, 2, 2);
    await x11.key(...Array<string>(9).fill('Tab'), 'Return');
  }

  /** A profile of its own for a test, removed after the suite. */
  async function ownProfile(): Promise<Profile> {
    const own = await createProfile();
    teardown.unshift(own.remove);
    return own;
  }

  /** The application id, which names the keyring schema of the host's secrets: the window's class. */
  async function appId(window: string): Promise<string> {
    const [, id] = /= "(.*?)"/.exec(await x11.property(window, 'WM_CLASS')) ?? [];
    if (id === undefined) throw new Error('the window has no class');
    return id;
  }

  const relayLines = (event: string): string[] =>
    relay.output().split('\n').filter((line) => line.endsWith(` ${event}`));

  test('register and log in with the keyboard; the next start signs in by itself; the gear forgets it', async () => {
    const username = `tester-${randomUUID().slice(0, 8)}`;
    const password = `pw-${randomUUID()}`;
    // Each of these waits for an Argon2id derivation over 256 MiB, which a busy 2-core machine stretches.
    const KEY_DERIVATION_WAIT_MS = 45_000;
    const signedInAs = `signed in as ${username}`;
    const fetching = `Fetching conversations for: ${username}`;
    const autoLogin = `Attempting auto-login for: ${username}`;

    // First start: nothing remembered, so the login screen. Register, then log in.
    const [first, firstKeyring, firstWindow] = await launch();
    await first.waitForConsole('✅ Connected to Relay');
    await typeCredentials(x11, firstWindow, username, password);
    await switchModeAndSubmit(x11); // to "Register"
    await waitFor(
      'the relay to register the user',
      () => (relayLines(`registered ${username}`).length === 1 ? true : undefined),
      KEY_DERIVATION_WAIT_MS,
    );
    await acceptDialog(firstWindow); // "Registration successful! Please login."
    await typeCredentials(x11, firstWindow, username, password);
    await switchModeAndSubmit(x11); // back to "Log In"
    await first.waitForConsole(fetching, KEY_DERIVATION_WAIT_MS);
    expect(relayLines(signedInAs)).toHaveLength(1);
    expect(first.consoleMessages()).not.toContain(autoLogin);
    await waitFor('the password to be remembered in the keyring', async () =>
      (await firstKeyring.item('autoLoginPassword')).secret === password ? true : undefined,
    );
    const secretKey = (await firstKeyring.item('secretKey')).secret ?? '';
    expect(secretKey).not.toBe('');
    await close(first, firstWindow);

    // Second start in the same profile, a new session reading the same keyring file: no typing.
    const [second, secondKeyring, secondWindow] = await launch();
    const attempt = await second.waitForConsole(autoLogin);
    expect(await second.waitForConsole(fetching, KEY_DERIVATION_WAIT_MS)).toBeGreaterThan(attempt);
    await waitFor(
      'the relay to sign the user in again',
      () => (relayLines(signedInAs).length === 2 ? true : undefined),
      KEY_DERIVATION_WAIT_MS,
    );
    expect((await secondKeyring.item('autoLoginPassword')).secret).toBe(password);
    await close(second, secondWindow);

    // The search finds what the page keeps in web storage, and neither secret anywhere.
    expect(await filesContaining(profile.root, [username])).not.toEqual([]);
    expect(await filesContaining(profile.root, [password, secretKey])).toEqual([]);

    // Third start signs in by itself again; the gear signs out, forgets the password but not the
    // keys, and the reloaded interface stays on the login screen.
    const [third, thirdKeyring, thirdWindow] = await launch();
    await third.waitForConsole(fetching);
    await signOut(thirdWindow);
    await waitFor('the remembered password to leave the keyring', async () =>
      (await thirdKeyring.item('autoLoginPassword')).secret === undefined ? true : undefined,
    );
    expect((await thirdKeyring.item('secretKey')).secret).toBe(secretKey);
    await waitFor('the reloaded interface to connect', () =>
      third.consoleMessages().filter((line) => line === '✅ Connected to Relay').length === 2 ? true : undefined,
    );
    await sleep(1000); // an auto-login would be sent at once; give it the time to show
    expect(third.consoleMessages().filter((line) => line === autoLogin)).toHaveLength(1);
    expect(relayLines(signedInAs)).toHaveLength(3);

    // Nor did the password show in any log.
    const output = [first, second, third].flatMap((host) => [...host.stdout, ...host.stderr]).join('\n');
    expect(output).not.toContain(password);
    expect(relay.output()).not.toContain(password);
  });

  test('a sign-out in a run that found the keyring locked removes the remembered password once it is unlocked', async () => {
    const own = await ownProfile();
    const username = `locked-${randomUUID().slice(0, 8)}`;
    const password = `pw-${randomUUID()}`;
    // An account made the old way signs in with its password, without a slow key derivation.
    await initCrypto();
    const keys = generateKeyPair();
    const wrapped = wrapPrivateKey(keys.secretKey, password, memoryKeyValueStore({ username }));
    const client = await TestClient.connect(`ws://127.0.0.1:${String(relayPort)}`);
    const account = { publicKey: keys.publicKey, encryptedPrivateKey: wrapped.encryptedKey, keyNonce: wrapped.nonce };
    await client.ask({ type: 'REGISTER', username, password, ...account }, 'REGISTER_SUCCESS');
    await client.close();

    // What an earlier run left: the password remembered in the keyring.
    const [first, firstKeyring, firstWindow] = await launch(own);
    await firstKeyring.store(await appId(firstWindow), 'autoLoginPassword', password);
    expect((await firstKeyring.item('autoLoginPassword')).secret).toBe(password);
    await close(first, firstWindow);

    // This run finds the keyring locked: the password is typed, kept in memory only, and signed out.
    const [second, secondKeyring, secondWindow] = await launch(own, 'locked');
    await second.waitForConsole('✅ Connected to Relay');
    await typeCredentials(x11, secondWindow, username, password);
    await x11.key('Return');
    await second.waitForConsole(`Fetching conversations for: ${username}`);
    await signOut(secondWindow);
    await acceptDialog(secondWindow); // the password could not be removed yet
    await waitFor('the reloaded interface to connect', () =>
      second.consoleMessages().filter((line) => line === '✅ Connected to Relay').length === 2 ? true : undefined,
    );

    await secondKeyring.unlock(keyringPassword);
    await waitFor('the remembered password to leave the keyring', async () =>
      (await secondKeyring.item('autoLoginPassword')).secret === undefined ? true : undefined,
    );
    expect(second.consoleMessages().filter((line) => line.startsWith('Attempting auto-login'))).toEqual([]);
    expect([...second.stdout, ...second.stderr].join('\n')).not.toContain(password);
  });

  test('a keyring that does not answer keeps neither the waiting screen nor the relay waiting', async () => {
    const [host, , window] = await launch(await ownProfile(), 'silent');
    // The host gives the keyring a few seconds; then the page hears that it did not answer.
    const keyringAnswered = () => host.consoleMessages().some((line) => line.startsWith('No credential store available'));
    await waitFor('the waiting screen’s colour', async () => (isWaitingColour(await x11.screenshot(window)) ? true : undefined));
    await host.waitForConsole('✅ Connected to Relay');
    expect(keyringAnswered()).toBe(false);
    await waitFor('the page to hear that the keyring did not answer', () => (keyringAnswered() ? true : undefined));
  });
});

/** Whether the pixel near the window's top left corner is the waiting screen's background (#101828). */
function isWaitingColour({ width, rgb }: { width: number; rgb: Buffer }): boolean {
  const at = (20 * width + 20) * 3;
  const expected = [0x10, 0x18, 0x28];
  return expected.every((value, channel) => Math.abs((rgb[at + channel] ?? -1) - value) <= 3);
}
