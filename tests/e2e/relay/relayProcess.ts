// Starts and stops the real velto-relay binary (path in VELTO_RELAY) on a loopback port, a free one
// unless the caller names it.
import { type ChildProcess, execFile, execFileSync, spawn } from 'node:child_process';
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
    /** Its health and metrics endpoint, http://ADDRESS:PORT. */
    readonly metricsUrl: string,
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

  /**
   * A relay given `args`, which must have it listen on 127.0.0.1; its health and metrics endpoint
   * on a free port unless they name one, so that relays started side by side never meet there.
   * `program` is another velto-relay than the build's (a packaged one, say).
   */
  static async launch(args: readonly string[], program = binary): Promise<RelayProcess> {
    if (!existsSync(program)) throw new Error(`"${program}" is missing: build velto-relay or set VELTO_RELAY`);
    const metricsPort = args.some((arg) => arg.startsWith('--metrics-port')) ? [] : ['--metrics-port', '0'];
    const child = spawn(program, [...metricsPort, ...args], { stdio: ['ignore', 'ignore', 'pipe'] });
    let log = '';
    const exited = new Promise<Exit>((resolve) => child.on('exit', (code, signal) => { resolve({ code, signal }); }));
    const urls = await new Promise<{ url: string; metricsUrl: string }>((resolve, reject) => {
      const timer = setTimeout(() => { fail(new Error('the relay did not start listening')); }, startTimeoutMs);
      const fail = (error: Error) => {
        clearTimeout(timer);
        child.kill('SIGKILL');
        reject(new Error(`${error.message}\n${log}`));
      };
      child.stderr.on('data', (chunk: Buffer) => {
        log += chunk.toString();
        // The endpoint is logged before the relay listens.
        const listening = /listening on (wss?:\/\/127\.0\.0\.1:\d+)/.exec(log);
        const metrics = /metrics on (http:\/\/\S+)/.exec(log);
        if (listening?.[1] !== undefined && metrics?.[1] !== undefined) {
          clearTimeout(timer);
          resolve({ url: listening[1], metricsUrl: metrics[1] });
        }
      });
      void exited.then((exit) => { fail(new Error(`the relay exited early (${JSON.stringify(exit)})`)); });
    });
    return new RelayProcess(child, urls.url, urls.metricsUrl, exited, () => log);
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

/** What a run of velto-relay that ends by itself (a subcommand, say) printed, and how it ended. */
export interface Run {
  readonly code: number;
  readonly stdout: string;
  readonly stderr: string;
}

/** Runs velto-relay with `args` to its end. */
export function runRelay(args: readonly string[]): Promise<Run> {
  return new Promise((resolve) => {
    execFile(binary, args, { encoding: 'utf8' }, (error, stdout, stderr) => {
      resolve({ code: typeof error?.code === 'number' ? error.code : error === null ? 0 : -1, stdout, stderr });
    });
  });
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
