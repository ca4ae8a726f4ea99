// Where the desktop window lets its page go: links and new windows for web addresses open in the
// desktop's own browser, and the window itself never leaves the interface.
import { describe, expect, test } from 'vitest';

import { BrowserRecorder } from './browserRecorder.ts';
import type { HostProcess } from './hostProcess.ts';
import { ProbeHarness } from './probeHarness.ts';
import { waitFor } from './wait.ts';

const windowTitle = '^Velto$';
const webLink = { x: 100, y: 550 }; // the probe page's link, at its bottom left

describe('desktop links and navigation', () => {
  const harness = ProbeHarness.install();

  async function launch(): Promise<{ host: HostProcess; window: string; browser: BrowserRecorder }> {
    const profile = await harness.newProfile();
    const browser = await BrowserRecorder.install(profile);
    const host = await harness.launch(profile);
    const window = await harness.x11.mainWindow(windowTitle);
    await host.waitForConsole('probe loaded {"visits":1}');
    return { host, window, browser };
  }

  const waitForHostLine = (host: HostProcess, line: string): Promise<true> =>
    waitFor(`"${line}" from the host`, () => (host.hostErrors().includes(line) ? true : undefined));

  /** The page answers a key press, so it is still the one that loaded first. */
  async function expectSamePage(host: HostProcess, pages: number): Promise<void> {
    await harness.x11.key('x');
    await host.waitForConsole('probe key {"key":"x","ctrl":false,"width":800}');
    expect(host.consoleMessages().filter((line) => line.startsWith('probe loaded'))).toHaveLength(1);
    expect(harness.driver.connectedPages).toBe(pages);
  }

  test('a clicked link and a script’s new window open in the desktop’s browser; the window keeps its page', async () => {
    const { host, window, browser } = await launch();
    const pages = harness.driver.connectedPages;

    await harness.x11.click(window, webLink.x, webLink.y);
    expect(await browser.openedAtLeast(1)).toEqual(['https://example.test/from-a-link?x=1']);
    await harness.x11.key('w');
    expect(await browser.openedAtLeast(2)).toEqual([
      'https://example.test/from-a-link?x=1',
      'https://example.test/from-a-script',
    ]);

    // Anything but a web address goes nowhere.
    await harness.x11.key('f');
    await waitForHostLine(host, 'new window refused: file:///etc/hostname');
    await expectSamePage(host, pages);
    expect(await browser.opened()).toHaveLength(2);
  });

  test('the window refuses to leave the interface for another origin', async () => {
    const { host, browser } = await launch();
    const pages = harness.driver.connectedPages;

    for (const elsewhere of ['http://127.0.0.1:8791/elsewhere', 'https://example.test/elsewhere']) {
      await harness.driver.visit(elsewhere);
      await waitForHostLine(host, `navigation refused: ${elsewhere}`);
    }
    expect(await harness.driver.remember('still here')).toEqual({ type: 'undefined' });
    await expectSamePage(host, pages);
    expect(await browser.opened()).toEqual([]);
  });
});
