// A real credential service for a host run: gnome-keyring's Secret Service on the host's own session
// bus, its keyrings in the profile, unlocked with a password (or left locked). Every call to it is
// bounded, since a keyring that waits for a password waits for ever.
import { execFile, spawn } from 'node:child_process';
import { promisify } from 'node:util';

import { sleep, waitFor } from './wait.ts';

const run = promisify(execFile);
const callTimeoutMs = 5000;

export class Keyring {
  private constructor(
    private readonly pid: number,
    private readonly exited: Promise<void>,
    private readonly env: NodeJS.ProcessEnv,
  ) {}

  /** Starts the daemon on the bus of `env`; with `password`, unlocks (or first creates) the login keyring. */
  static async start(env: NodeJS.ProcessEnv, password?: string): Promise<Keyring> {
    const args = ['--foreground', '--components=secrets', ...(password === undefined ? [] : ['--unlock'])];
    const daemon = spawn('gnome-keyring-daemon', args, { env, stdio: ['pipe', 'ignore', 'ignore'] });
    const exited = new Promise<void>((resolve) => daemon.once('exit', () => { resolve(); }));
    daemon.stdin.end(password ?? '');
    if (daemon.pid === undefined) throw new Error('gnome-keyring-daemon did not start');
    const keyring = new Keyring(daemon.pid, exited, env);
    await waitFor('the keyring to own its bus name', async () => ((await keyring.onBus()) ? true : undefined), 10_000);
    return keyring;
  }

  /** The item of `name` as `secret-tool search` shows it: label, attributes and secret, one per key. */
  async item(name: string): Promise<Record<string, string>> {
    const { stdout, stderr } = await run('secret-tool', ['search', 'name', name], {
      env: this.env,
      timeout: callTimeoutMs,
    }).catch((failure: unknown) => {
      // An item deleted between the search finding it and its secret being read: it is gone.
      if (failure instanceof Error && 'stderr' in failure && String(failure.stderr).includes('No such secret item')) {
        return { stdout: '', stderr: '' };
      }
      throw failure;
    });
    const fields: Record<string, string> = {};
    for (const line of `${stdout}\n${stderr}`.split('\n')) { // the attributes come on standard error
      const [, key, value] = /^(\S+) = (.*)$/.exec(line) ?? [];
      if (key !== undefined && value !== undefined) fields[key] = value;
    }
    return fields;
  }

  /** Stops the daemon from answering anything, as a service that hangs would; `resume` undoes it. */
  pause(): void {
    this.signal('SIGSTOP');
  }

  resume(): void {
    this.signal('SIGCONT');
  }

  async stop(): Promise<void> {
    for (const signal of ['SIGCONT', 'SIGTERM'] as const) this.signal(signal);
    const ended = await Promise.race([this.exited.then(() => true), sleep(3000).then(() => false)]);
    if (!ended) this.signal('SIGKILL');
    await this.exited;
  }

  private signal(signal: NodeJS.Signals): void {
    try {
      process.kill(this.pid, signal);
    } catch {
      // already gone
    }
  }

  private async onBus(): Promise<boolean> {
    const { stdout } = await run(
      'dbus-send',
      ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus',
        'org.freedesktop.DBus.NameHasOwner', 'string:org.freedesktop.secrets'],
      { env: this.env, timeout: callTimeoutMs },
    );
    return stdout.includes('boolean true');
  }
}
