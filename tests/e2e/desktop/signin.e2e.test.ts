// Signing in through the real window: a new user registers and logs in with the keyboard against
// the real relay, the next start of the process signs in by itself with the password remembered in
// the keyring (and in no file), and the gear forgets it again.
import { randomUUID } from 'node:crypto';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';

import { afterAll, afterEach, beforeAll, describe, expect, test } from 'vitest';

import { RelayProcess, scratchDirectory } from '../relay/relayProcess.ts';
import { filesContaining } from './files.ts';
import { createProfile, HostProcess, type Profile } from './hostProcess.ts';
import { Keyring } from './keyring.ts';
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

  /** Starts velto in the profile with its keyring unlocked; the main window once it shows. */
  async function launch(): Promise<[HostProcess, Keyring, string]> {
    let keyring: Keyring | undefined;
    const host = await HostProcess.launch(veltoExecutable, profile, display.name, async (env) => {
      keyring = await Keyring.start(env, keyringPassword);
      keyrings.push(keyring);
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

  // The login screen's focus order: Username, Password, the submit button, then the footer's switch
  // between logging in and registering.

  /** Fills both fields, replacing whatever they held; focus stays on Password. */
  async function typeCredentials(window: string, username: string, password: string): Promise<void> {
    await x11.click(window, 400, 5); // above the card: Tab then starts from the top of the page
    await x11.key('Tab', 'ctrl+a');
    await x11.type(username);
    await x11.key('Tab', 'ctrl+a');
    await x11.type(password);
  }

  /** From the Password field: flips the form's mode with the footer's switch, then submits it. */
  async function switchModeAndSubmit(): Promise<void> {
    await x11.key('Tab', 'Tab', 'Return', 'shift+Tab', 'Return');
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
    await typeCredentials(firstWindow, username, password);
    await switchModeAndSubmit(); // to "Register"
    await waitFor(
      'the relay to register the user',
      () => (relayLines(`registered ${username}`).length === 1 ? true : undefined),
      KEY_DERIVATION_WAIT_MS,
    );
    await acceptDialog(firstWindow); // "Registration successful! Please login."
    await typeCredentials(firstWindow, username, password);
    await switchModeAndSubmit(); // back to "Log In"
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
});
