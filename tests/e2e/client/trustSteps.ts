// The steps of the key-trust suite: what a page's alerts did, and what its profile panel shows.
import type { BrowserContext, Locator } from 'playwright-core';
import type { Client } from './clientFixture';

/** The tones played and the notifications shown on a page since it loaded. */
export interface Heard {
  tones: number;
  notifications: string[];
}

/**
 * Lets every page of `context` play its tone and show notifications into a record instead of the
 * speakers and the desktop, with notifications allowed, so a test can tell which alerts were raised.
 */
export async function recordAlerts(context: BrowserContext): Promise<void> {
  await context.addInitScript(() => {
    const heard: Heard = { tones: 0, notifications: [] };
    const scope = window as unknown as Record<string, unknown>;
    scope.veltoHeard = heard;
    const note = (title: string, options?: NotificationOptions) => {
      heard.notifications.push(`${title}: ${options?.body ?? ''}`);
    };
    const quiet = () => undefined;
    scope.AudioContext = class {
      readonly currentTime = 0;
      readonly destination = {};
      createOscillator() {
        heard.tones += 1;
        return { type: '', frequency: { value: 0 }, connect: quiet, start: quiet, stop: quiet, onended: null };
      }
      createGain() {
        return { gain: { setValueAtTime: quiet, exponentialRampToValueAtTime: quiet }, connect: quiet };
      }
      close() {
        return Promise.resolve();
      }
    };
    // Called with `new` by the page, as the real one is.
    scope.Notification = Object.assign(
      function Notification(title: string, options?: NotificationOptions) {
        note(title, options);
      },
      { permission: 'granted', requestPermission: () => Promise.resolve('granted') },
    );
    ServiceWorkerRegistration.prototype.showNotification = (title, options) => {
      note(title, options);
      return Promise.resolve();
    };
  });
}

export const heardOn = (client: Client) =>
  client.page.evaluate(() => (window as unknown as { veltoHeard: Heard }).veltoHeard);

/** Opens `peer`'s profile from their message in `pane` and returns the panel. */
export async function openProfile(client: Client, pane: Locator, peer: string): Promise<Locator> {
  await pane.getByRole('button', { name: `Profile of ${peer}`, exact: true }).first().click();
  const panel = client.page.getByRole('dialog');
  await panel.waitFor();
  return panel;
}

/** The safety number a profile panel shows, group by group. */
export async function safetyNumberIn(panel: Locator): Promise<string[]> {
  return panel.getByLabel('Safety number').locator('span').allTextContents();
}
