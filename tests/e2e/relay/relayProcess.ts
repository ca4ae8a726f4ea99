// Starts and stops the real velto-relay binary (path in VELTO_RELAY) on a loopback port, a free one
// unless the caller names it.
import { type ChildProcess, execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const repositoryRoot = fileURLToPath(new URL('../../../', import.meta.url));
const binary = process.env.VELTO_RELAY ?? join(repositoryRoot, 'build/dev/server/velto-relay');
const startTimeoutMs = 15_000;
const stopTimeoutMs = 10_000;

/** PEM files: the certificate (chain) the relay presents, and its private key. */
export interface TlsFiles {
  readonly certificate: string;
  readonly key: string;
}

export interface Exit {
  readonly code: number | null;
  readonly signal: NodeJS.Signals | null;
}

export class RelayProcess {
  private constructor(
    private readonly child: ChildProcess,
    readonly url: string,
    readonly exited: Promise<Exit>,
    private readonly log: () => string,
  ) {}

  /**
   * A relay on the database at `db` and on `port` (0: any free one), over TLS when given `tls`,
   * with `flags` added (limits, say), listening once this resolves.
   */
  static start(db: string, port = 0, tls?: TlsFiles, flags: readonly string[] = []): Promise<RelayProcess> {
    const tlsArguments = tls === undefined ? [] : ['--tls-cert', tls.certificate, '--tls-key', tls.key];
    return RelayProcess.launch(['--port', String(port), '--bind', '127.0.0.1', '--db', db, ...tlsArguments, ...flags]);
  }

  /** A relay given exactly `args`, which must have it listen on 127.0.0.1. */
  static async launch(args: readonly string[]): Promise<RelayProcess> {
    if (!existsSync(binary)) throw new Error(`"${binary}" is missing: build velto-relay or set VELTO_RELAY`);
    const child = spawn(binary, args, { stdio: ['ignore', 'ignore', 'pipe'] });
    let log = '';
    const exited = new Promise<Exit>((resolve) => child.on('exit', (code, signal) => { resolve({ code, signal }); }));
    const url = await new Promise<string>((resolve, reject) => {
      const timer = setTimeout(() => { fail(new Error('the relay did not start listening')); }, startTimeoutMs);
      const fail = (error: Error) => {
        clearTimeout(timer);
        child.kill('SIGKILL');
        reject(new Error(`${error.message}\n${log}`));
      };
      child.stderr.on('data', (chunk: Buffer) => {
        log += chunk.toString();
        const listening = /listening on (wss?:\/\/127\.0\.0\.1:\d+)/.exec(log);
        if (listening?.[1] !== undefined) {
          clearTimeout(timer);
          resolve(listening[1]);
        }
      });
      void exited.then((exit) => { fail(new Error(`the relay exited early (${JSON.stringify(exit)})`)); });
    });
    return new RelayProcess(child, url, exited, () => log);
  }

  /** The relay's process id, to read its memory use from /proc. */
  get pid(): number {
    return this.child.pid ?? 0;
  }

  /** SIGTERM; resolves with how the process ended. */
  stop(): Promise<Exit> {
    return this.signal('SIGTERM');
  }

  /** SIGKILL: the relay gets no chance to tidy up. */
  kill(): Promise<Exit> {
    return this.signal('SIGKILL');
  }

  /** The relay's log so far, for failure messages. */
  output(): string {
    return this.log();
  }

  private async signal(signal: NodeJS.Signals): Promise<Exit> {
    if (this.child.exitCode === null && this.child.signalCode === null) this.child.kill(signal);
    let timer: NodeJS.Timeout | undefined;
    const timeout = new Promise<never>((_, reject) => {
      timer = setTimeout(() => {
        this.child.kill('SIGKILL');
        reject(new Error(`the relay did not exit on ${signal}\n${this.log()}`));
      }, stopTimeoutMs);
    });
    try {
      return await Promise.race([this.exited, timeout]);
    } finally {
      clearTimeout(timer);
    }
  }
}

/** A fresh directory for one suite's database; `remove` deletes it. */
export function scratchDirectory(): { readonly db: string; readonly remove: () => void } {
  const directory = mkdtempSync(join(tmpdir(), 'velto-relay-e2e-'));
  return { db: join(directory, 'relay.db'), remove: () => { rmSync(directory, { recursive: true, force: true }); } };
}

/** Runs SQL on a database file with the sqlite3 command-line shell; its output. */
export function sqlite(db: string, sql: string): string {
  return execFileSync('sqlite3', [db, sql], { encoding: 'utf8' }).trim();
}

/**
 * A throwaway self-signed certificate for 127.0.0.1 in `directory` (made with the openssl command),
 * valid for a day: the files for the relay, and the certificate's text for clients to trust.
 */
export function throwawayCertificate(directory: string): TlsFiles & { readonly pem: string } {
  const certificate = join(directory, 'cert.pem');
  const key = join(directory, 'key.pem');
  execFileSync('openssl', [
    'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-days', '1',
    '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1', '-keyout', key, '-out', certificate,
  ], { stdio: 'ignore' });
  return { certificate, key, pem: readFileSync(certificate, 'utf8') };
}
