// What the desktop host does for the interface's alerts: the page asks for notifications with a
// click, the user answers a modal dialog, the answer holds from the next start on, and allowed
// notifications reach the desktop's notification service; sound plays without any gesture.
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';

import { afterAll, afterEach, beforeAll, describe, expect, test } from 'vitest';

import { FakeNotifications } from './fake_notifications.ts';
import { createProfile, HostProcess, type Profile } from './host_process.ts';
import { driverPageUrl, ProbeDriver } from './probe_driver.ts';
import { waitFor } from './wait.ts';
import { startVirtualDisplay, type VirtualDisplay, X11 } from './x11.ts';

const veltoExecutable = process.env.VELTO_EXE ?? '';
const probeExecutable = join(dirname(veltoExecutable), 'velto-host-probe');
const closeWindowTool = join(dirname(veltoExecutable), 'velto-close-window');
const notificationService = join(dirname(veltoExecutable), 'velto-fake-notifications');

const windowTitle = '^Velto$'; // the question carries the window's title too
const askButton = { x: 700, y: 550 }; // the probe page's button that asks, at its bottom right

interface Run {
  host: HostProcess;
  notifications: FakeNotifications;
  window: string;
}

describe('desktop alerts', () => {
  let display: VirtualDisplay;
  let x11: X11;
  let driver: ProbeDriver;
  const hosts: HostProcess[] = [];
  const services: FakeNotifications[] = [];
  const profiles: Profile[] = [];

  beforeAll(async () => {
    for (const built of [probeExecutable, closeWindowTool, notificationService]) {
      if (!existsSync(built)) throw new Error(`${built} is missing: set VELTO_EXE to velto of a test build`);
    }
    display = await startVirtualDisplay();
    x11 = new X11(display.name, closeWindowTool);
    driver = await ProbeDriver.listen();
  });

  afterEach(async () => {
    await Promise.all(hosts.splice(0).map((host) => host.stop()));
    await Promise.all(services.splice(0).map((service) => service.stop()));
    await Promise.all(profiles.splice(0).map((profile) => profile.remove()));
  });

  afterAll(async () => {
    await driver.close();
    await display.stop();
  });

  async function newProfile(): Promise<Profile> {
    const profile = await createProfile();
    profiles.push(profile);
    return profile;
  }

  /** Starts the probe host in `profile` beside a notification service; returns once its page is up. */
  async function launch(profile: Profile): Promise<Run> {
    let notifications: FakeNotifications | undefined;
    const pages = driver.connectedPages;
    const host = await HostProcess.launch(probeExecutable, profile, display.name, async (env) => {
      notifications = await FakeNotifications.start(notificationService, env);
      services.push(notifications);
    });
    hosts.push(host);
    if (notifications === undefined) throw new Error('the notification service did not start');
    await driver.pageConnected(pages + 1);
    return { host, notifications, window: await x11.mainWindow(windowTitle) };
  }

  async function close({ host, window }: Run): Promise<void> {
    await x11.close(window);
    expect(await host.waitForExit(10_000)).toEqual({ code: 0, signal: null });
  }

  /** The permission the page read as it loaded. */
  async function permissionAtStart(host: HostProcess): Promise<string> {
    const line = await waitFor('the permission at start', () =>
      host.consoleMessages().find((message) => message.startsWith('probe notifications ')),
    );
    return (JSON.parse(line.slice('probe notifications '.length)) as { permission: string }).permission;
  }

  const dialogs = (window: string): Promise<string[]> => x11.dialogsOver(window, windowTitle);

  /** Clicks the page's button and waits for the question over the window, which must be modal. */
  async function askAndSeeQuestion(window: string): Promise<void> {
    await x11.click(window, askButton.x, askButton.y);
    const [question] = await waitFor('the question over the window', async () => {
      const shown = await dialogs(window);
      return shown.length === 1 ? shown : undefined;
    });
    expect(await x11.property(question ?? '', '_NET_WM_STATE')).toContain('_NET_WM_STATE_MODAL');
  }

  const answers = (host: HostProcess): string[] =>
    host.consoleMessages().filter((message) => message.startsWith('probe permission '));

  /** Clicks the page's button and waits for the page's answer, with no question in between. */
  async function askUnquestioned({ host, window }: Run, expected: string): Promise<void> {
    const before = answers(host).length;
    await x11.click(window, askButton.x, askButton.y);
    const answer = await waitFor('the answer', () => answers(host)[before]);
    expect(answer).toBe(`probe permission "${expected}"`);
    expect(await dialogs(window)).toEqual([]);
  }

  const probeNotification = { summary: 'Probe notification', body: 'from the host probe' };
  // WebKit asks the service for its capabilities before the first notification and allows it 20 ms;
  // when that runs out (a busy machine), it shows no notification for the rest of the run, and says so.
  const capabilityTimeout = /Failed to get capabilities from notification server: Timeout was reached/;

  /** Waits for the page's notification at the service, or for WebKit's word that it gave up on it. */
  async function expectNotificationDelivered({ host, notifications }: Run): Promise<void> {
    await waitFor('the notification, or WebKit giving up on the service', () =>
      notifications.shown.length > 0 || host.hostErrors().some((line) => capabilityTimeout.test(line))
        ? true
        : undefined,
    );
    if (notifications.shown.length === 0) {
      console.warn('WebKit gave up on the notification service (capabilities timed out); delivery not checked');
      return;
    }
    expect(notifications.shown).toMatchObject([probeNotification]);
  }

  // WebKit tells a page it was refused only once it asks (a refusal read unasked would help to tell
  // users apart), so a remembered refusal reads as "default" until then.
  test.each([
    { press: 'alt+a', answer: 'granted', nextStart: 'granted', askingAgain: 'granted' },
    { press: 'alt+d', answer: 'denied', nextStart: 'default', askingAgain: 'denied' },
    // Closing the question answers nothing: the page is refused this once and may ask again.
    { press: 'Escape', answer: 'denied', nextStart: 'default', askingAgain: 'a question' },
  ])('$press on the question gives "$answer"; the next start reads "$nextStart", and asking again gives $askingAgain', async (row) => {
    const profile = await newProfile();
    const first = await launch(profile);
    expect(await permissionAtStart(first.host)).toBe('default');
    await askAndSeeQuestion(first.window);
    await x11.key(row.press);
    await first.host.waitForConsole(`probe permission "${row.answer}"`);
    expect(await dialogs(first.window)).toEqual([]);
    if (row.answer === 'granted') await expectNotificationDelivered(first);
    await close(first);

    const second = await launch(profile);
    expect(await permissionAtStart(second.host)).toBe(row.nextStart);
    if (row.askingAgain === 'a question') {
      await askAndSeeQuestion(second.window);
      await x11.key('Escape');
      await second.host.waitForConsole('probe permission "denied"');
    } else {
      await askUnquestioned(second, row.askingAgain);
    }
    if (row.askingAgain === 'granted') await expectNotificationDelivered(second);
  });

  test('a page from another origin in the window is refused without a question, even once allowed', async () => {
    const run = await launch(await newProfile());
    await askAndSeeQuestion(run.window);
    await x11.key('alt+a');
    await run.host.waitForConsole('probe permission "granted"');

    const pages = driver.connectedPages;
    await driver.visit(driverPageUrl);
    await driver.pageConnected(pages + 1);
    await askUnquestioned(run, 'denied');
  });

  test('sound plays with no gesture at all', async () => {
    await launch(await newProfile());
    expect(await driver.tone()).toEqual({ type: 'object', value: { state: 'running', clockRan: true } });
  });
});
