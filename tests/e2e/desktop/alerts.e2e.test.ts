// What the desktop host does for the interface's alerts: the page asks for notifications with a
// click, the user answers a modal dialog, the answer holds from the next start on, and allowed
// notifications reach the desktop's notification service, even a slow one, with clicks and closing
// passed on both ways; sound plays without any gesture.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

import { describe, expect, test } from 'vitest';

import { FakeNotifications, type ServiceOptions, type ShownNotification } from './fakeNotifications.ts';
import type { HostProcess, Profile } from './hostProcess.ts';
import { builtTool, ProbeHarness } from './probeHarness.ts';
import { driverPageUrl } from './probeDriver.ts';
import { waitFor } from './wait.ts';

const notificationService = builtTool('velto-fake-notifications');

const windowTitle = '^Velto$'; // the question carries the window's title too
const askButton = { x: 700, y: 550 }; // the probe page's button that asks, at its bottom right

// Far slower than the few milliseconds WebKit's own way waits for the service before giving up on it
// for the whole run.
const busyService: ServiceOptions = { answerAfterMs: 300 };

interface Run {
  host: HostProcess;
  window: string;
}

interface ServedRun extends Run {
  notifications: FakeNotifications;
  display: string;
}

const run = promisify(execFile);

/** xdotool's answer on `display`, trimmed. */
async function xdotool(display: string, ...args: string[]): Promise<string> {
  const { stdout } = await run('xdotool', args, { env: { PATH: process.env.PATH, DISPLAY: display }, timeout: 10_000 });
  return stdout.trim();
}

describe('desktop alerts', () => {
  const harness = ProbeHarness.install([notificationService]);
  const newProfile = () => harness.newProfile();

  /** Starts the probe host in `profile`, with no notification service; returns once its page is up. */
  async function launchAlone(
    profile: Profile,
    beforeStart?: (env: NodeJS.ProcessEnv) => Promise<void>,
  ): Promise<Run> {
    const host = await harness.launch(profile, beforeStart);
    return { host, window: await harness.x11.mainWindow(windowTitle) };
  }

  /** Starts the probe host in `profile` beside a notification service; returns once its page is up. */
  async function launch(profile: Profile, service: ServiceOptions = busyService): Promise<ServedRun> {
    let notifications: FakeNotifications | undefined;
    let display = '';
    const started = await launchAlone(profile, async (env) => {
      display = env.DISPLAY ?? '';
      notifications = harness.track(await FakeNotifications.start(notificationService, env, service));
    });
    if (notifications === undefined) throw new Error('the notification service did not start');
    return { ...started, notifications, display };
  }

  async function close({ host, window }: Run): Promise<void> {
    await harness.x11.close(window);
    expect(await host.waitForExit(10_000)).toEqual({ code: 0, signal: null });
  }

  /** The permission the page read as it loaded. */
  async function permissionAtStart(host: HostProcess): Promise<string> {
    const line = await waitFor('the permission at start', () =>
      host.consoleMessages().find((message) => message.startsWith('probe notifications ')),
    );
    return (JSON.parse(line.slice('probe notifications '.length)) as { permission: string }).permission;
  }

  const dialogs = (window: string): Promise<string[]> => harness.x11.dialogsOver(window, windowTitle);

  /** The user allows notifications in the question the page's button brings up. */
  async function allow({ host, window }: Run): Promise<void> {
    await askAndSeeQuestion(window);
    await harness.x11.key('alt+a');
    await host.waitForConsole('probe permission "granted"');
  }

  /** Clicks the page's button and waits for the question over the window, which must be modal. */
  async function askAndSeeQuestion(window: string): Promise<void> {
    await harness.x11.click(window, askButton.x, askButton.y);
    const [question] = await waitFor('the question over the window', async () => {
      const shown = await dialogs(window);
      return shown.length === 1 ? shown : undefined;
    });
    expect(await harness.x11.property(question ?? '', '_NET_WM_STATE')).toContain('_NET_WM_STATE_MODAL');
  }

  const answers = (host: HostProcess): string[] =>
    host.consoleMessages().filter((message) => message.startsWith('probe permission '));

  /** Clicks the page's button and waits for the page's answer, with no question in between. */
  async function askUnquestioned({ host, window }: Run, expected: string): Promise<void> {
    const before = answers(host).length;
    await harness.x11.click(window, askButton.x, askButton.y);
    const answer = await waitFor('the answer', () => answers(host)[before]);
    expect(answer).toBe(`probe permission "${expected}"`);
    expect(await dialogs(window)).toEqual([]);
  }

  const probeNotification = { summary: 'Probe notification', body: 'from the <b>host</b> probe & co' };
  const notificationLines = (host: HostProcess): string[] =>
    host.hostErrors().filter((line) => /notification/i.test(line));

  /** The name the desktop knows the application by: its window's class. */
  async function appId(window: string): Promise<string> {
    const wmClass = await harness.x11.property(window, 'WM_CLASS');
    return /= "(.*)", /.exec(wmClass)?.[1] ?? '';
  }

  /** Waits for the page's `count`th notification at the service, sent by the application under its name. */
  async function expectDelivered(
    { host, notifications, window }: ServedRun,
    count: number,
  ): Promise<ShownNotification> {
    const shown = await notifications.nth(count);
    expect(shown).toMatchObject({ app_name: 'Velto', app_icon: await appId(window), hints: ['desktop-entry'] });
    expect(shown.summary).toBe(probeNotification.summary);
    expect(notificationLines(host)).toEqual([]);
    return shown;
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
    await harness.x11.key(row.press);
    await first.host.waitForConsole(`probe permission "${row.answer}"`);
    expect(await dialogs(first.window)).toEqual([]);
    if (row.answer === 'granted') {
      // This service reads no markup, so the page's text arrives as it is.
      expect(await expectDelivered(first, 1)).toMatchObject(probeNotification);
    }
    await close(first);

    const second = await launch(profile);
    expect(await permissionAtStart(second.host)).toBe(row.nextStart);
    if (row.askingAgain === 'a question') {
      await askAndSeeQuestion(second.window);
      await harness.x11.key('Escape');
      await second.host.waitForConsole('probe permission "denied"');
    } else {
      await askUnquestioned(second, row.askingAgain);
    }
    if (row.askingAgain === 'granted') await expectDelivered(second, 1);
  });

  test('a page from another origin in the window is refused without a question, even once allowed', async () => {
    const run = await launch(await newProfile());
    await allow(run);

    const pages = harness.driver.connectedPages;
    await harness.driver.visit(driverPageUrl);
    await harness.driver.pageConnected(pages + 1);
    await askUnquestioned(run, 'denied');
  });

  test('a service that reads markup gets the text escaped; clicks, dismissals and withdrawals pass both ways', async () => {
    const run = await launch(await newProfile(), { ...busyService, markup: true });
    const events = (): string[] =>
      run.host.consoleMessages().filter((line) => line.startsWith('probe notification event'));
    await allow(run);
    const first = await expectDelivered(run, 1);
    expect(first.body).toBe('from the &lt;b&gt;host&lt;/b&gt; probe &amp; co');

    // The page closes the notification it was clicked on, which withdraws it from the desktop.
    run.notifications.click(first.id);
    await run.host.waitForConsole('probe notification event {"number":1,"event":"click"}');
    await waitFor('the page to withdraw it', () => (run.notifications.closed.length > 0 ? true : undefined));
    expect(run.notifications.closed).toEqual([first.id]);

    await askUnquestioned(run, 'granted');
    const second = await expectDelivered(run, 2);
    run.notifications.dismiss(second.id);
    await run.host.waitForConsole('probe notification event {"number":2,"event":"close"}');

    // Withdrawn by the page before the busy service gave it an id: withdrawn once the id is known.
    await harness.x11.key('n');
    const third = await expectDelivered(run, 3);
    await waitFor('the page to withdraw the third', () =>
      run.notifications.closed.includes(third.id) ? true : undefined,
    );
    await close(run);
    // Each event reached the page once, and a dismissed notification is not withdrawn again.
    expect(events().filter((line) => line.includes('"number":2'))).toEqual([
      'probe notification event {"number":2,"event":"close"}',
    ]);
    expect(events().filter((line) => line.includes('"click"'))).toHaveLength(1);
    expect(run.notifications.closed).toEqual([first.id, third.id]);
  });

  test('a click on a notification brings its window back and focuses it; those still shown are withdrawn at exit', async () => {
    const served = await launch(await newProfile());
    await allow(served);
    const first = await expectDelivered(served, 1);
    await askUnquestioned(served, 'granted');
    const second = await expectDelivered(served, 2);

    // Out of sight, as a minimised window is without a window manager.
    await xdotool(served.display, 'windowunmap', '--sync', served.window);
    expect(await harness.x11.visibleWindows(windowTitle)).toEqual([]);
    served.notifications.click(first.id);
    await served.host.waitForConsole('probe notification event {"number":1,"event":"click"}');
    expect(await harness.x11.mainWindow(windowTitle)).toBe(served.window);
    await waitFor('the window to have the focus', async () =>
      (await xdotool(served.display, 'getwindowfocus')) === served.window ? true : undefined,
    );

    await close(served);
    await waitFor('both to be withdrawn', () => (served.notifications.closed.length >= 2 ? true : undefined));
    expect(served.notifications.closed).toEqual([first.id, second.id]);
  });

  test('with no notification service, each notification costs one line on standard error, nothing more', async () => {
    const run = await launchAlone(await newProfile());
    await allow(run);
    await waitFor('the first failure', () => (notificationLines(run.host).length === 1 ? true : undefined));
    await askUnquestioned(run, 'granted');
    await waitFor('the second failure', () => (notificationLines(run.host).length === 2 ? true : undefined));
    await close(run);
    const lines = notificationLines(run.host);
    expect(lines).toHaveLength(2);
    for (const line of lines) {
      expect(line).toMatch(/^desktop notification not shown: .*org\.freedesktop\.Notifications/);
    }
  });

  test('sound plays with no gesture at all', async () => {
    await launch(await newProfile());
    expect(await harness.driver.tone()).toEqual({ type: 'object', value: { state: 'running', clockRan: true } });
  });
});
