// The X tools a person's eyes and hands stand in for: find windows, read their properties, look at
// their pixels, press keys.
import { execFile, spawn } from 'node:child_process';
import type { Readable } from 'node:stream';
import { promisify } from 'node:util';

import { firstLine, waitFor } from './wait.ts';

const run = promisify(execFile);
const toolTimeoutMs = 10_000;

export interface VirtualDisplay {
  name: string; // ":N"
  stop: () => Promise<void>;
}

/** Starts Xvfb on the first free display number; the server reports it through a pipe. */
export async function startVirtualDisplay(): Promise<VirtualDisplay> {
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1024x768x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const stopped = new Promise<void>((resolve) => server.once('exit', () => { resolve(); }));
  const numberPipe = server.stdio[3] as Readable | null;
  if (!numberPipe) throw new Error('Xvfb has no display-number pipe');
  const number = await firstLine(numberPipe, 'Xvfb');
  return {
    name: `:${number}`,
    stop: async () => {
      server.kill('SIGTERM');
      await stopped;
    },
  };
}

export class X11 {
  constructor(
    private readonly display: string,
    private readonly closeWindowTool: string, // sends WM_DELETE_WINDOW, as a close button does
  ) {}

  private async output(command: string, args: string[]): Promise<Buffer> {
    const { stdout } = await run(command, args, {
      env: { PATH: process.env.PATH, DISPLAY: this.display },
      timeout: toolTimeoutMs,
      maxBuffer: 64 * 1024 * 1024,
      encoding: 'buffer',
    });
    return stdout;
  }

  private async tool(command: string, args: string[]): Promise<string> {
    return (await this.output(command, args)).toString();
  }

  /** Visible windows whose name matches `pattern` (case-insensitive, as xdotool matches). */
  async visibleWindows(pattern: string): Promise<string[]> {
    try {
      const found = await this.tool('xdotool', ['search', '--onlyvisible', '--name', pattern]);
      return found.split('\n').filter((id) => id !== '');
    } catch {
      return []; // xdotool exits with 1 when nothing matches
    }
  }

  /** Waits for the one visible top-level window named by `pattern` (its dialogs carry the same name). */
  mainWindow(pattern: string): Promise<string> {
    return waitFor(`the main window ${pattern}`, async () => {
      const topLevel = [];
      for (const window of await this.visibleWindows(pattern)) {
        if (!(await this.property(window, 'WM_TRANSIENT_FOR')).includes('window id')) topLevel.push(window);
      }
      return topLevel.length === 1 ? topLevel[0] : undefined;
    });
  }

  /** The visible windows named by `pattern` that are dialogs over `window`. */
  async dialogsOver(window: string, pattern: string): Promise<string[]> {
    const hexId = `0x${Number(window).toString(16)}`;
    const dialogs = [];
    for (const candidate of await this.visibleWindows(pattern)) {
      if ((await this.property(candidate, 'WM_TRANSIENT_FOR')).endsWith(`# ${hexId}\n`)) dialogs.push(candidate);
    }
    return dialogs;
  }

  async geometry(window: string): Promise<{ width: number; height: number }> {
    const info = await this.tool('xwininfo', ['-id', window]);
    const field = (name: string): number => Number(new RegExp(`${name}: +(\\d+)`).exec(info)?.[1]);
    return { width: field('Width'), height: field('Height') };
  }

  /** One property as xprop prints it, e.g. `WM_CLASS(STRING) = "a", "b"`; empty once the window is gone. */
  async property(window: string, name: string): Promise<string> {
    try {
      return await this.tool('xprop', ['-id', window, name]);
    } catch {
      return '';
    }
  }

  /** The window's pixels as packed 8-bit RGB. */
  async screenshot(window: string): Promise<{ width: number; height: number; rgb: Buffer }> {
    const { width, height } = await this.geometry(window);
    const rgb = await this.output('import', ['-window', window, '-depth', '8', 'rgb:-']);
    return { width, height, rgb };
  }

  /** Keys go where the pointer is (no window manager, so focus follows the pointer). */
  async key(...keys: string[]): Promise<void> {
    await this.tool('xdotool', ['key', '--delay', '50', ...keys]);
  }

  async type(text: string): Promise<void> {
    await this.tool('xdotool', ['type', '--delay', '50', text]);
  }

  async click(window: string, x: number, y: number): Promise<void> {
    await this.tool('xdotool', ['mousemove', '--window', window, String(x), String(y), 'click', '1']);
  }

  /** Asks the window to close, as its close button would. */
  async close(window: string): Promise<void> {
    await this.tool(this.closeWindowTool, [window]);
  }
}
