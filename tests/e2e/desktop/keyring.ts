// A real credential service for a host run: gnome-keyring's Secret Service on the host's own session
// bus, its keyrings in the profile, unlocked with a password (or left locked). Every call to it is
// bounded, since a keyring that waits for a password waits for ever.
import { execFile, spawn } from 'node:child_process';
import { createConnection } from 'node:net';
import { join } from 'node:path';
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

  /** Files `secret` as the host files its secret `name` under `schema`, as an earlier run would have. */
  async store(schema: string, name: string, secret: string): Promise<void> {
    const child = execFile('secret-tool', ['store', `--label=Velto ${name}`, 'xdg:schema', schema, 'name', name], {
      env: this.env,
      timeout: callTimeoutMs,
    });
    child.stdin?.end(secret);
    await new Promise<void>((resolve, reject) => {
      child.once('exit', (code) => {
        if (code === 0) resolve();
        else reject(new Error(`secret-tool store exited with ${String(code)}`));
      });
    });
  }

  /**
   * Unlocks the login keyring of a daemon started locked, as a desktop login does: the password
   * over the daemon's control socket.
   */
  async unlock(password: string): Promise<void> {
    const control = join(this.env.XDG_RUNTIME_DIR ?? '', 'keyring', 'control');
    // The request: a credentials byte, then length, operation 1 (unlock) and the password, in
    // big-endian 32-bit words with the password's length before it. The answer ends with its result, 0 for done.
    const secret = Buffer.from(password);
    const request = Buffer.alloc(12 + secret.length);
    request.writeUInt32BE(request.length, 0);
    request.writeUInt32BE(1, 4);
    request.writeUInt32BE(secret.length, 8);
    secret.copy(request, 12);
    const answer = await new Promise<Buffer>((resolve, reject) => {
      const socket = createConnection(control, () => {
        socket.write(Buffer.concat([Buffer.from([0]), request]));
      });
      let received = Buffer.alloc(0);
      socket.setTimeout(callTimeoutMs, () => socket.destroy(new Error('the keyring did not answer the unlock')));
      socket.on('data', (chunk: Buffer) => {
        received = Buffer.concat([received, chunk]);
        if (received.length < 8) return;
        socket.end();
        resolve(received);
      });
      socket.once('error', reject);
    });
    if (answer.length !== 8 || answer.readUInt32BE(4) !== 0) throw new Error(`the keyring refused the unlock: ${answer.toString('hex')}`);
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
