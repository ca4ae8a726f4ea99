// Messages from someone else in the real interface, in the real window: a message's desktop
// notification brings the window back when clicked and is withdrawn once its conversation is
// opened, and a web address in a message opens in the desktop's browser.
import { execFile } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { promisify } from 'node:util';

import { afterAll, afterEach, beforeAll, describe, expect, test } from 'vitest';

import { RelayProcess, scratchDirectory } from '../relay/relayProcess.ts';
import { TestClient, freshKeys, password as peerPassword } from '../relay/testClient.ts';
import { BrowserRecorder } from './browserRecorder.ts';
import { FakeNotifications } from './fakeNotifications.ts';
import { createProfile, HostProcess, type Profile } from './hostProcess.ts';
import { switchModeAndSubmit, typeCredentials } from './loginForm.ts';
import { waitFor } from './wait.ts';
import { startVirtualDisplay, type VirtualDisplay, X11 } from './x11.ts';

const veltoExecutable = process.env.VELTO_EXE ?? '';
const builtTool = (name: string) => join(dirname(veltoExecutable), name);
const closeWindowTool = builtTool('velto-close-window');
const notificationService = builtTool('velto-fake-notifications');
// The page dials the endpoint compiled into the executable, so the relay has to listen there.
const relayEndpoint = process.env.VELTO_RELAY_ENDPOINT ?? 'ws://127.0.0.1:8787';

const windowTitle = '^Velto$';
const conversationRow = { x: 190, y: 169 }; // the first row of the sidebar's conversations
// The text line of the open conversation's second message.
const secondMessageText = { left: 384, top: 185, width: 330, height: 18 };
// Each sign-in step waits for an Argon2id derivation, which a busy 2-core machine stretches.
const KEY_DERIVATION_WAIT_MS = 45_000;

describe('message notifications in the desktop window', () => {
  let display: VirtualDisplay;
  let x11: X11;
  let relay: RelayProcess;
  const teardown: (() => unknown)[] = []; // whatever the set-up got to start, in reverse
  const perTest: (() => Promise<unknown>)[] = [];

  beforeAll(async () => {
    for (const built of [veltoExecutable, closeWindowTool, notificationService]) {
      if (!existsSync(built)) throw new Error(`${built} is missing: set VELTO_EXE to velto of a test build`);
    }
    display = await startVirtualDisplay();
    teardown.unshift(display.stop);
    x11 = new X11(display.name, closeWindowTool);
    const scratch = scratchDirectory();
    teardown.unshift(scratch.remove);
    relay = await RelayProcess.start(scratch.db, Number(new URL(relayEndpoint).port));
    teardown.unshift(() => relay.stop());
  });

  afterEach(async () => {
    for (const step of perTest.splice(0)) await step();
  });

  afterAll(async () => {
    for (const step of teardown.splice(0)) await step();
  });

  const xdotool = (...args: string[]) =>
    promisify(execFile)('xdotool', args, { env: { PATH: process.env.PATH, DISPLAY: display.name }, timeout: 10_000 });

  /** Waits for the one modal dialog over `window`. */
  const dialogOver = (window: string) =>
    waitFor('a dialog over the window', async () =>
      (await x11.dialogsOver(window, windowTitle)).length === 1 ? true : undefined,
    );

  /** How many (near) white pixels the window shows in `area`, where text is drawn. */
  async function lightPixels(window: string, area: typeof secondMessageText): Promise<number> {
    const shot = await x11.screenshot(window);
    let light = 0;
    for (let y = area.top; y < area.top + area.height; y++) {
      for (let x = area.left; x < area.left + area.width; x++) {
        const at = (y * shot.width + x) * 3;
        if (Math.min(shot.rgb[at] ?? 0, shot.rgb[at + 1] ?? 0, shot.rgb[at + 2] ?? 0) >= 0xc0) light++;
      }
    }
    return light;
  }

  const relayLines = (event: string): string[] =>
    relay.output().split('\n').filter((line) => line.endsWith(` ${event}`));

  /** Registers and signs in through the login screen with the keyboard, as the sign-in suite does. */
  async function signUp(host: HostProcess, window: string, username: string, password: string): Promise<void> {
    await typeCredentials(x11, window, username, password);
    await switchModeAndSubmit(x11); // to "Register"
    await waitFor(
      'the relay to register the user',
      () => (relayLines(`registered ${username}`).length === 1 ? true : undefined),
      KEY_DERIVATION_WAIT_MS,
    );
    await dialogOver(window);
    await x11.key('Return'); // "Registration successful! Please login."
    await typeCredentials(x11, window, username, password);
    await switchModeAndSubmit(x11); // back to "Log In"
    await host.waitForConsole(`Fetching conversations for: ${username}`, KEY_DERIVATION_WAIT_MS);
  }

  /**
   * From the rail's top corner, Tab passes the rail's home, add-server and search buttons, then the
   * sidebar's Home, Friends, new-conversation, sound and notification buttons.
   */
  async function pressNotificationButton(window: string): Promise<void> {
    await x11.click(window, 2, 2);
    await x11.key(...Array<string>(8).fill('Tab'), 'Return');
  }

  test('a notification’s click brings the window back, opening the conversation withdraws it, and a link opens in the browser', async () => {
    const [ann, bob] = [`ann-${randomUUID().slice(0, 8)}`, `bob-${randomUUID().slice(0, 8)}`];
    const profile: Profile = await createProfile();
    perTest.push(profile.remove);
    const browser = await BrowserRecorder.install(profile);
    let notifications: FakeNotifications | undefined;
    const host = await HostProcess.launch(veltoExecutable, profile, display.name, async (env) => {
      notifications = await FakeNotifications.start(notificationService, env);
      perTest.unshift(() => notifications?.stop() ?? Promise.resolve());
    });
    perTest.unshift(() => host.stop());
    if (notifications === undefined) throw new Error('the notification service did not start');
    const window = await x11.mainWindow(windowTitle);
    await host.waitForConsole('✅ Connected to Relay');
    await signUp(host, window, ann, `pw-${randomUUID()}`);

    await pressNotificationButton(window);
    await dialogOver(window);
    await x11.key('alt+a'); // allow
    const enabled = await notifications.nth(1);
    expect(enabled.summary).toBe('Notifications Enabled');

    const peer = await TestClient.connect(relayEndpoint);
    perTest.push(() => peer.close());
    await peer.ask({ type: 'REGISTER', username: bob, password: peerPassword, ...freshKeys() }, 'REGISTER_SUCCESS');
    await peer.ask({ type: 'LOGIN', username: bob, password: peerPassword }, 'LOGIN_SUCCESS');
    peer.send({ type: 'SEND_MSG', recipient: ann, content: 'hello ann' });
    const message = await notifications.nth(2);
    expect(message).toMatchObject({ summary: `New message from ${bob}`, body: 'hello ann' });

    // Out of sight, as a minimised window is without a window manager; the click brings it back.
    await xdotool('windowunmap', '--sync', window);
    notifications.click(message.id);
    expect(await x11.mainWindow(windowTitle)).toBe(window);

    // Its row, the first under the sidebar's heading. (A prompt would not do: WebKit closes every
    // notification of a page while a script dialog holds it.)
    await x11.click(window, conversationRow.x, conversationRow.y);
    await waitFor('the notification to be withdrawn', () =>
      notifications?.closed.includes(message.id) === true ? true : undefined,
    );
    expect(notifications.closed).toEqual([message.id]); // the confirmation belongs to no conversation


    // A web address in a message is a link that opens in the desktop's browser; the window stays.
    peer.send({ type: 'SEND_MSG', recipient: ann, content: 'see https://example.test/from-a-message.' });
    await waitFor('the second message on screen', async () =>
      (await lightPixels(window, secondMessageText)) > 0 ? true : undefined,
    );
    await x11.click(window, secondMessageText.left + 200, secondMessageText.top + 8); // on the address
    expect(await browser.openedAtLeast(1)).toEqual(['https://example.test/from-a-message']);
    expect(await x11.mainWindow(windowTitle)).toBe(window);
    expect(host.consoleMessages().filter((line) => line.startsWith('Attempting to connect'))).toHaveLength(1);
    expect(host.hostErrors().filter((line) => line.startsWith('navigation refused'))).toEqual([]);
  });
});
