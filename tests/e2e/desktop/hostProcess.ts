// One run of the desktop host in a throw-away user profile: its own HOME and XDG folders, its own
// session bus, its output split into lines, and every process it started ended afterwards.
import { type ChildProcess, spawn } from 'node:child_process';
import { chmod, mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { type SessionBus, startSessionBus } from './sessionBus.ts';
import { sleep, waitFor } from './wait.ts';

export interface Profile {
  root: string;
  runtimeDir: string; // XDG_RUNTIME_DIR, where a Discord client's socket lives
  dataHome: string;
  configHome: string;
  remove: () => Promise<void>;
}

export async function createProfile(): Promise<Profile> {
  const root = await mkdtemp(join(tmpdir(), 'velto-desktop-'));
  const runtimeDir = join(root, 'run');
  for (const dir of ['home', 'run', 'data', 'cache', 'config', 'tmp', 'bus']) await mkdir(join(root, dir));
  await chmod(runtimeDir, 0o700);
  return {
    root,
    runtimeDir,
    dataHome: join(root, 'data'),
    configHome: join(root, 'config'),
    remove: () => rm(root, { recursive: true, force: true }),
  };
}

export interface Exit {
  code: number | null;
  signal: NodeJS.Signals | null;
}

// WebKit writes the page's console as "[<source>:<line>:<column>: ]CONSOLE [<KIND> ]<LEVEL> <text>".
const consoleLine = /^(?:.*?: )?CONSOLE (?:[A-Z]+ )??(?:LOG|INFO|WARN|ERROR|DEBUG) (.*)$/;

export class HostProcess {
  readonly stdout: string[] = [];
  readonly stderr: string[] = [];
  readonly exit: Promise<Exit>;
  private exited: Exit | undefined;

  private constructor(
    private readonly child: ChildProcess,
    private readonly bus: SessionBus,
  ) {
    collectLines(child.stdout, this.stdout);
    collectLines(child.stderr, this.stderr);
    this.exit = new Promise((resolve) => {
      const settle = (code: number | null, signal: NodeJS.Signals | null): void => {
        this.exited ??= { code, signal };
        resolve(this.exited);
      };
      child.once('exit', settle);
      child.once('error', () => { settle(null, null); }); // it never ran
    });
  }

  /**
   * Starts `executable` in `profile` on `display` (none: no display at all). `beforeStart` gets the
   * host's environment once its bus is up, to start services the host should find there.
   */
  static async launch(
    executable: string,
    profile: Profile,
    display: string | undefined,
    beforeStart?: (env: NodeJS.ProcessEnv) => Promise<void>,
  ): Promise<HostProcess> {
    const bus = await startSessionBus(join(profile.root, 'bus'));
    const env: NodeJS.ProcessEnv = {
      PATH: process.env.PATH,
      LANG: 'C.UTF-8',
      HOME: join(profile.root, 'home'),
      XDG_RUNTIME_DIR: profile.runtimeDir,
      XDG_DATA_HOME: profile.dataHome,
      XDG_CACHE_HOME: join(profile.root, 'cache'),
      XDG_CONFIG_HOME: profile.configHome,
      TMPDIR: join(profile.root, 'tmp'),
      DBUS_SESSION_BUS_ADDRESS: bus.address,
      NO_AT_BRIDGE: '1',
      ...(display === undefined ? {} : { DISPLAY: display }),
    };
    try {
      await beforeStart?.(env);
    } catch (failure) {
      await bus.stop();
      throw failure;
    }
    // Its own process group, so the web view's helper processes can be ended with it.
    const child = spawn(executable, [], { env, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
    return new HostProcess(child, bus);
  }

  get pid(): number {
    if (this.child.pid === undefined) throw new Error('the host did not start');
    return this.child.pid;
  }

  /** The page's console messages, in order. */
  consoleMessages(): string[] {
    return this.stderr.flatMap((line) => consoleLine.exec(line)?.[1] ?? []);
  }

  /** Standard error without the page's console: what the host itself reported. */
  hostErrors(): string[] {
    return this.stderr.filter((line) => !consoleLine.test(line));
  }

  /** Fails naming the last lines the page and the host printed, which tell where it stopped. */
  async waitForConsole(text: string, timeoutMs = 15_000): Promise<number> {
    try {
      return await waitFor(`console message "${text}"`, () => {
        const index = this.consoleMessages().indexOf(text);
        return index < 0 ? undefined : index;
      }, timeoutMs);
    } catch (failure) {
      const last = this.stderr.slice(-20).join('\n');
      throw new Error(`${String(failure)}; the last lines on standard error:\n${last}`, { cause: failure });
    }
  }

  waitForExit(timeoutMs: number): Promise<Exit> {
    return waitFor('the host to exit', () => this.exited, timeoutMs);
  }

  /** Ends the host, its web processes and its bus, whatever state they are in. */
  async stop(): Promise<void> {
    if (!this.exited) {
      this.signalGroup('SIGTERM');
      await Promise.race([this.exit, sleep(3000)]);
    }
    this.signalGroup('SIGKILL'); // the host, if it ignored SIGTERM, or helpers that outlived it
    await this.exit;
    await this.bus.stop();
  }

  private signalGroup(signal: NodeJS.Signals): void {
    try {
      process.kill(-this.pid, signal);
    } catch {
      // the group is already empty
    }
  }
}

function collectLines(stream: NodeJS.ReadableStream | null, lines: string[]): void {
  let partial = '';
  stream?.setEncoding('utf8');
  stream?.on('data', (chunk: string) => {
    const parts = (partial + chunk).split('\n');
    partial = parts.pop() ?? '';
    lines.push(...parts);
  });
}
