// The offline worker in a real Chromium, with the built bundle served over http://127.0.0.1
// (the desktop web view refuses offline workers on its own scheme, so this is where it runs).
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium, type BrowserContext, type CDPSession, type Page, type Worker } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { chromiumLaunchOptions } from '../support/chromium.mjs';
import { type ServedBundle, serveBundle } from './support/staticBundle';

const WAIT_MS = 15_000;

// What the worker's global scope offers beyond the window types the test is compiled with.
interface WorkerScope {
  readonly registration: ServiceWorkerRegistration;
  readonly clients: { openWindow(url: string): Promise<unknown> };
  dispatchEvent(event: Event): boolean;
}
// Members Chromium shows on a notification that the window types leave out.
type ShownNotification = Notification & { readonly badge: string; readonly vibrate: readonly number[] };
declare const NotificationEvent: new (type: string, init: { notification: Notification }) => Event;

const temporaryDirs: string[] = [];
async function temporaryDir(prefix: string): Promise<string> {
  const dir = await mkdtemp(join(tmpdir(), prefix));
  temporaryDirs.push(dir);
  return dir;
}

async function within<T>(promise: Promise<T>, what: string): Promise<T> {
  let timer: NodeJS.Timeout | undefined;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      reject(new Error(`timed out waiting for ${what}`));
    }, WAIT_MS);
  });
  try {
    return await Promise.race([promise, timeout]);
  } finally {
    clearTimeout(timer);
  }
}

describe('offline worker in Chromium', () => {
  let bundle: ServedBundle;
  let origin: string;
  let context: BrowserContext;
  let page: Page;
  let worker: Worker;
  const consoleLines: string[] = [];
  const firstLine = (prefix: string) => consoleLines.findIndex((line) => line.startsWith(prefix));

  const notificationsShown = () =>
    page.evaluate(async () => {
      const registration = await navigator.serviceWorker.ready;
      const shown = (await registration.getNotifications()) as ShownNotification[];
      return shown.map((n) => ({
        title: n.title,
        body: n.body,
        tag: n.tag,
        icon: n.icon,
        badge: n.badge,
        data: n.data as unknown,
        requireInteraction: n.requireInteraction,
        vibrate: [...n.vibrate],
      }));
    });

  beforeAll(async () => {
    bundle = await serveBundle();
    origin = bundle.origin;

    context = await chromium.launchPersistentContext(await temporaryDir('velto-chromium-'), {
      ...chromiumLaunchOptions,
      timeout: WAIT_MS,
    });
    context.setDefaultTimeout(WAIT_MS);
    await context.grantPermissions(['notifications'], { origin });
    page = context.pages()[0] ?? (await context.newPage());
    page.on('console', (message) => consoleLines.push(message.text()));

    const workerStarted = context.waitForEvent('serviceworker');
    await page.goto(`${origin}/`);
    worker = await workerStarted;
    // Activation claims the open page, so from here on its requests go through the worker.
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
  });

  afterAll(async () => {
    await context.close();
    await bundle.close();
    await Promise.all(temporaryDirs.map((dir) => rm(dir, { recursive: true, force: true })));
  });

  test('is registered after the first connection attempt, with its log line', async () => {
    const registered = () => firstLine('✅ Service Worker registered:');
    await expect.poll(registered, { timeout: WAIT_MS }).toBeGreaterThanOrEqual(0);
    const firstAttempt = firstLine('Attempting to connect to:');
    expect(firstAttempt).toBeGreaterThanOrEqual(0);
    expect(firstAttempt).toBeLessThan(registered());
    expect(firstLine('❌ Service Worker registration failed:')).toBe(-1);
    expect(worker.url()).toBe(`${origin}/service-worker.js`);
  });

  test('a page loaded once comes from "velto-v1" when the network fails', async () => {
    // This load goes through the worker, which keeps a copy of the page, its script and stylesheet.
    await page.reload();
    const cachedPageFiles = () =>
      page.evaluate(async () => {
        const cache = await caches.open('velto-v1');
        const paths = (await cache.keys()).map((request) => new URL(request.url).pathname);
        return paths.filter((path) => path === '/' || /^\/assets\/index-.+\.(js|css)$/.test(path)).length;
      });
    await expect.poll(cachedPageFiles, { timeout: WAIT_MS }).toBe(3);

    bundle.networkDown = true;
    try {
      await page.reload();
      // The script drew the waiting screen and the stylesheet coloured it: both came from the cache.
      const waiting = page.getByText('Connecting to Relay...');
      await waiting.waitFor();
      const background = await waiting.evaluate((element) => getComputedStyle(element).backgroundColor);
      expect(background).toBe('rgb(16, 24, 40)');
      const neverLoaded = await page.evaluate(() =>
        fetch('/never-loaded.txt').then(
          () => 'answered',
          () => 'failed',
        ),
      );
      expect(neverLoaded).toBe('failed');
    } finally {
      bundle.networkDown = false;
    }
  });

  test('a push without payload shows "Velto" / "New message" / "velto-notification"', async () => {
    const cdp: CDPSession = await context.newCDPSession(page);
    const registrationId = within(
      new Promise<string>((found) => {
        cdp.on('ServiceWorker.workerRegistrationUpdated', ({ registrations }) => {
          const ours = registrations.find((r) => r.scopeURL === `${origin}/` && !r.isDeleted);
          if (ours) found(ours.registrationId);
        });
      }),
      'the worker registration',
    );
    await cdp.send('ServiceWorker.enable');
    await cdp.send('ServiceWorker.deliverPushMessage', {
      origin,
      registrationId: await registrationId,
      data: '',
    });

    await expect.poll(notificationsShown, { timeout: WAIT_MS }).toEqual([
      {
        title: 'Velto',
        body: 'New message',
        tag: 'velto-notification',
        icon: `${origin}/icon-192.png`,
        badge: `${origin}/icon-192.png`,
        data: {},
        requireInteraction: false,
        vibrate: [200, 100, 200],
      },
    ]);
    await page.evaluate(async () => {
      for (const shown of await (await navigator.serviceWorker.ready).getNotifications()) shown.close();
    });
  });

  test('a click on a notification of the interface closes it and opens "/"', async () => {
    await page.evaluate(async () => {
      const registration = await navigator.serviceWorker.ready;
      await registration.showNotification('ann', { body: 'hello', tag: 'dm-ann' });
    });
    await expect.poll(async () => (await notificationsShown()).length, { timeout: WAIT_MS }).toBe(1);

    // Chromium offers automation no way to click a notification, so the click event is raised
    // inside the worker. Such an event carries no user gesture, which the browser requires to
    // open a window, so the test sees the window the worker asks for instead.
    const opened = await within(
      worker.evaluate(async () => {
        const scope = self as unknown as WorkerScope;
        const [notification] = await scope.registration.getNotifications();
        if (!notification) throw new Error('no notification to click');
        const urls: string[] = [];
        scope.clients.openWindow = (url) => {
          urls.push(url);
          return Promise.resolve(null);
        };
        scope.dispatchEvent(new NotificationEvent('notificationclick', { notification }));
        return urls;
      }),
      'the notification click',
    );
    expect(opened).toEqual(['/']);
    await expect.poll(notificationsShown, { timeout: WAIT_MS }).toEqual([]);
    await expect.poll(() => firstLine('Notification clicked:'), { timeout: WAIT_MS }).toBeGreaterThanOrEqual(0);
  });
});
