// The screenshot the velto package ships and its AppStream metadata names: the real window's login
// screen, as a newcomer first sees it, taken under a virtual display and saved as PNG at
// VELTO_SCREENSHOT for the packaging to pick up.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdir } from 'node:fs/promises';
import { dirname } from 'node:path';

import { afterAll, beforeAll, expect, test } from 'vitest';

import { createProfile, HostProcess } from '../desktop/hostProcess.ts';
import { waitForLoginForm } from '../desktop/loginForm.ts';
import { waitFor } from '../desktop/wait.ts';
import { startVirtualDisplay, X11 } from '../desktop/x11.ts';
import { RelayProcess, scratchDirectory } from '../relay/relayProcess.ts';
import { pngSize } from './png.ts';

const veltoExecutable = process.env.VELTO_EXE ?? '';
const screenshotPath = process.env.VELTO_SCREENSHOT ?? '';
// The page dials the endpoint compiled into the executable, so the relay has to listen there.
const relayEndpoint = process.env.VELTO_RELAY_ENDPOINT ?? 'ws://127.0.0.1:8787';

const teardown: (() => unknown)[] = []; // whatever the set-up got to start, in reverse

beforeAll(() => {
  if (!existsSync(veltoExecutable)) throw new Error(`"${veltoExecutable}" is missing: set VELTO_EXE to velto`);
  if (screenshotPath === '') throw new Error('set VELTO_SCREENSHOT to where the screenshot goes');
});

afterAll(async () => {
  for (const step of teardown.splice(0)) await step();
});

test('the login screen is saved as the package screenshot', async () => {
  const display = await startVirtualDisplay();
  teardown.unshift(display.stop);
  const scratch = scratchDirectory();
  teardown.unshift(scratch.remove);
  const relay = await RelayProcess.start(scratch.db, Number(new URL(relayEndpoint).port));
  teardown.unshift(() => relay.stop());
  const profile = await createProfile();
  teardown.unshift(profile.remove);
  const host = await HostProcess.launch(veltoExecutable, profile, display.name);
  teardown.unshift(() => host.stop());

  const x11 = new X11(display.name, ''); // nothing here closes the window the way a person would
  const window = await x11.mainWindow('^Velto$');
  await host.waitForConsole('✅ Connected to Relay');
  await waitForLoginForm(x11, window);
  // Drawn once two shots in a row agree: the card fades in after the form is laid out.
  const shot = await waitFor('the login screen to stop changing', async () => {
    const [first, second] = [await x11.screenshot(window), await x11.screenshot(window)];
    return first.rgb.equals(second.rgb) ? second : undefined;
  });

  await mkdir(dirname(screenshotPath), { recursive: true });
  const size = `${String(shot.width)}x${String(shot.height)}`;
  execFileSync('convert', ['-size', size, '-depth', '8', 'rgb:-', '-strip', `png:${screenshotPath}`], {
    input: shot.rgb,
    timeout: 10_000,
  });
  expect(await pngSize(screenshotPath)).toEqual({ width: shot.width, height: shot.height });
});
