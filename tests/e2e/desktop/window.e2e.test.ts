// The desktop host as a person meets it: a real window under a virtual display, its page, its
// dialogs, its relay connection, its Discord presence, and closing it.
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { promisify } from 'node:util';

import { afterAll, afterEach, beforeAll, describe, expect, test } from 'vitest';
import { WebSocketServer } from 'ws';

import { FakeDiscord } from './fakeDiscord.ts';
import { createProfile, HostProcess, type Profile } from './hostProcess.ts';
import { waitFor } from './wait.ts';
import { startVirtualDisplay, type VirtualDisplay, X11 } from './x11.ts';

const veltoExecutable = process.env.VELTO_EXE ?? '';
// Built beside velto by the test build: the same host showing a small test page instead of the
// interface, and a tool that closes a window as its close button would.
const probeExecutable = join(dirname(veltoExecutable), 'velto-host-probe');
const closeWindowTool = join(dirname(veltoExecutable), 'velto-close-window');

const hostOrigin = 'velto://localhost';
const relayPort = 8787; // the test build's compiled-in relay endpoint is ws://127.0.0.1:8787
const noDiscordLine = "Failed to connect to Discord IPC: Couldn't connect to the Discord IPC socket";

interface Relay {
  connectedAt: number[];
  stop: () => Promise<void>;
}

async function startRelay(): Promise<Relay> {
  const server = new WebSocketServer({ host: '127.0.0.1', port: relayPort });
  await new Promise<void>((resolve, reject) => {
    server.once('listening', resolve);
    server.once('error', reject);
  });
  const connectedAt: number[] = [];
  server.on('connection', (_socket, request) => {
    // Only the host's page counts (other suites may be talking to this port too).
    if (request.headers.origin === hostOrigin) connectedAt.push(Date.now());
  });
  return {
    connectedAt,
    stop: async () => {
      for (const client of server.clients) client.terminate();
      await new Promise<void>((resolve) => {
        server.close(() => {
          resolve();
        });
      });
    },
  };
}

// Share of the pixels in the centre of the window that are the waiting screen's background (#101828)
// and that are (near) white, as its text is.
function centreColours(shot: { width: number; height: number; rgb: Buffer }): {
  background: number;
  white: number;
} {
  const [regionWidth, regionHeight] = [320, 120];
  const left = Math.floor((shot.width - regionWidth) / 2);
  const top = Math.floor((shot.height - regionHeight) / 2);
  let background = 0;
  let white = 0;
  for (let y = top; y < top + regionHeight; y++) {
    for (let x = left; x < left + regionWidth; x++) {
      const at = (y * shot.width + x) * 3;
      const [r, g, b] = [shot.rgb[at] ?? 0, shot.rgb[at + 1] ?? 0, shot.rgb[at + 2] ?? 0];
      if (Math.abs(r - 0x10) <= 3 && Math.abs(g - 0x18) <= 3 && Math.abs(b - 0x28) <= 3) background++;
      if (Math.min(r, g, b) >= 0xd0) white++;
    }
  }
  const pixels = regionWidth * regionHeight;
  return { background: background / pixels, white: white / pixels };
}

describe('desktop window', () => {
  let display: VirtualDisplay;
  let x11: X11;
  const hosts: HostProcess[] = [];
  const profiles: Profile[] = [];

  beforeAll(async () => {
    for (const built of [veltoExecutable, probeExecutable, closeWindowTool]) {
      if (!existsSync(built)) throw new Error(`${built} is missing: set VELTO_EXE to velto of a test build`);
    }
    display = await startVirtualDisplay();
    x11 = new X11(display.name, closeWindowTool);
  });

  afterEach(async () => {
    await Promise.all(hosts.splice(0).map((host) => host.stop()));
    await Promise.all(profiles.splice(0).map((profile) => profile.remove()));
  });

  afterAll(async () => {
    await display.stop();
  });

  async function newProfile(): Promise<Profile> {
    const profile = await createProfile();
    profiles.push(profile);
    return profile;
  }

  async function launch(executable: string, profile?: Profile, onDisplay = true): Promise<HostProcess> {
    const hostProfile = profile ?? (await newProfile());
    const host = await HostProcess.launch(executable, hostProfile, onDisplay ? display.name : undefined);
    hosts.push(host);
    return host;
  }

  // Dialogs carry the main window's title, "Velto", too.
  const mainWindow = (): Promise<string> => x11.mainWindow('^Velto$');
  const dialogsOver = (window: string): Promise<string[]> => x11.dialogsOver(window, '^Velto$');

  async function expectWaitingScreen(window: string): Promise<void> {
    await waitFor('the waiting screen in the window', async () => {
      const colours = centreColours(await x11.screenshot(window));
      return colours.background > 0.5 && colours.white > 0.005 ? colours : undefined;
    });
  }

  async function appId(window: string): Promise<string> {
    const wmClass = await x11.property(window, 'WM_CLASS');
    const [, instance, windowClass] = /= "(.*)", "(.*)"/.exec(wmClass) ?? [];
    expect(windowClass).toBe(instance);
    expect(instance).toMatch(/^[a-z][\w-]*(\.[a-z][\w-]*)+$/i);
    return instance ?? '';
  }

  test('opens one 800 by 600 window titled Velto whose first content is the waiting screen', async () => {
    const host = await launch(veltoExecutable);
    const window = await mainWindow();

    expect(await x11.geometry(window)).toEqual({ width: 800, height: 600 });
    await appId(window); // the class the desktop entry's StartupWMClass names
    expect(await x11.property(window, '_NET_WM_ICON')).toMatch(/^_NET_WM_ICON\(CARDINAL\) = /);
    await expectWaitingScreen(window);
    await host.waitForConsole(`Attempting to connect to: ws://127.0.0.1:${String(relayPort)}`);

    // Without a Discord client, presence says so once and nothing else complains.
    await waitFor('the presence failure line', () => (host.hostErrors().length > 0 ? true : undefined));
    expect(host.hostErrors()).toEqual([noDiscordLine]);
  });

  test('reports the relay connection and reconnects about 3 s after it drops', async () => {
    const relay = await startRelay();
    let secondRelay: Relay | undefined;
    try {
      const host = await launch(veltoExecutable);
      await host.waitForConsole('✅ Connected to Relay');
      expect(relay.connectedAt).toHaveLength(1);

      const droppedAt = Date.now();
      await relay.stop();
      await host.waitForConsole('❌ Disconnected from Relay');
      await host.waitForConsole('🔄 Scheduling reconnect in 3s...');

      secondRelay = await startRelay();
      const reconnectedAt = await waitFor('the reconnection', () => secondRelay?.connectedAt[0], 10_000);
      expect(reconnectedAt - droppedAt).toBeGreaterThanOrEqual(2500);
      expect(reconnectedAt - droppedAt).toBeLessThanOrEqual(6000);
      await waitFor('a second "Connected" line', () =>
        host.consoleMessages().filter((line) => line === '✅ Connected to Relay').length === 2 ? true : undefined,
      );
    } finally {
      await secondRelay?.stop();
      await relay.stop().catch(() => undefined);
    }
  });

  test('announces presence to a local Discord client, and closing the window ends the process', async () => {
    const profile = await newProfile();
    const discord = await FakeDiscord.listen(join(profile.runtimeDir, 'discord-ipc-0'));
    try {
      const host = await launch(veltoExecutable, profile);
      const [handshake, activity] = await waitFor('handshake and activity frames', () =>
        discord.frames.length >= 2 ? discord.frames : undefined,
      );

      expect(JSON.stringify(handshake)).toMatch(/^\{"opcode":0,"payload":\{"client_id":"\d{19}","v":1\}\}$/);
      expect(activity).toMatchObject({ opcode: 1, payload: { cmd: 'SET_ACTIVITY', args: { pid: host.pid } } });
      expect(host.hostErrors()).toEqual([]);
      const window = await mainWindow();
      await expectWaitingScreen(window);

      // The presence thread is idle and holds its socket; the process ends all the same.
      await x11.close(window);
      expect(await host.waitForExit(10_000)).toEqual({ code: 0, signal: null });
      await waitFor('the Discord socket to close', () => (discord.clientClosed ? true : undefined));
      expect(discord.frames).toHaveLength(2);
    } finally {
      await discord.close();
    }
  });

  test('answers the page’s alert, confirm, prompt and before-unload with modal dialogs', async () => {
    const host = await launch(probeExecutable);
    const window = await mainWindow();
    await host.waitForConsole('probe loaded {"visits":1}');

    type Step = { key: string } | { type: string };
    const rows: { opens: string; answer: Step[]; value: unknown }[] = [
      { opens: 'a', answer: [{ key: 'Return' }], value: null },
      { opens: 'c', answer: [{ key: 'Return' }], value: true },
      { opens: 'c', answer: [{ key: 'Escape' }], value: false },
      { opens: 'p', answer: [{ key: 'Return' }], value: 'default text' },
      { opens: 'p', answer: [{ key: 'ctrl+a' }, { type: 'typed' }, { key: 'Return' }], value: 'typed' },
      { opens: 'p', answer: [{ key: 'Escape' }], value: null },
    ];
    for (const row of rows) {
      await x11.key(row.opens);
      const [dialog] = await waitFor('a dialog over the window', async () => {
        const dialogs = await dialogsOver(window);
        return dialogs.length > 0 ? dialogs : undefined;
      });
      expect(await x11.property(dialog ?? '', '_NET_WM_STATE')).toContain('_NET_WM_STATE_MODAL');
      for (const step of row.answer) await ('key' in step ? x11.key(step.key) : x11.type(step.type));
      await host.waitForConsole(`probe answer ${JSON.stringify({ key: row.opens, value: row.value })}`);
      await waitFor('the dialog to close', async () =>
        (await dialogsOver(window)).length === 0 ? true : undefined,
      );
    }

    // A page may only hold the user back from leaving once the user has interacted with it.
    await x11.click(window, 400, 300);
    const leave = async (answer: string): Promise<void> => {
      await x11.key('u');
      await waitFor('the before-unload dialog', async () =>
        (await dialogsOver(window)).length === 1 ? true : undefined,
      );
      await x11.key(answer);
    };
    await leave('Escape');
    await x11.key('x');
    await host.waitForConsole('probe key {"key":"x","ctrl":false,"width":800}');
    expect(host.consoleMessages().filter((line) => line.startsWith('probe loaded'))).toHaveLength(1);
    await leave('Return');
    await host.waitForConsole('probe loaded {"visits":2}');
  });

  test('keeps storage across runs, serves the bundle from a secure origin, and does not zoom', async () => {
    const profile = await newProfile();
    const first = await launch(probeExecutable, profile);
    const window = await mainWindow();
    await first.waitForConsole('probe loaded {"visits":1}');
    const scheme = await waitFor('the scheme report', () =>
      first.consoleMessages().find((line) => line.startsWith('probe scheme ')),
    );
    expect(JSON.parse(scheme.slice('probe scheme '.length))).toEqual({
      origin: hostOrigin,
      secure: true,
      contentType: 'text/html',
      csp: null,
      unknownPathServesStartPage: true,
    });

    await x11.key('ctrl+plus', 'ctrl+plus', 'ctrl+minus', 'x');
    await first.waitForConsole('probe key {"key":"x","ctrl":false,"width":800}');
    const widths = first.consoleMessages().filter((line) => line.startsWith('probe key '));
    expect(widths.every((line) => line.endsWith('"width":800}'))).toBe(true);

    expect(existsSync(join(profile.dataHome, await appId(window)))).toBe(true);
    await x11.close(window);
    expect(await first.waitForExit(10_000)).toEqual({ code: 0, signal: null });

    const second = await launch(probeExecutable, profile);
    await second.waitForConsole('probe loaded {"visits":2}');
  });

  test('a copy the page makes on a key press lands on the desktop clipboard', async () => {
    const host = await launch(probeExecutable);
    await mainWindow();
    await host.waitForConsole('probe loaded {"visits":1}');
    await x11.key('y');
    await host.waitForConsole('probe clipboard "copied"');
    const { stdout } = await promisify(execFile)('xclip', ['-o', '-selection', 'clipboard'], {
      env: { PATH: process.env.PATH, DISPLAY: display.name },
      timeout: 10_000,
    });
    expect(stdout).toBe('probe clipboard text');
  });

  test('without a display, says that running the application failed and exits with status 1', async () => {
    const host = await launch(veltoExecutable, undefined, false);
    expect(await host.waitForExit(15_000)).toEqual({ code: 1, signal: null });
    expect(host.hostErrors()).toEqual([expect.stringMatching(/^running the application failed: .+/)]);
  });
});
