// One relay for a suite: a fresh database, its connections, and a stop that checks the relay
// shut down cleanly and said goodbye (1001) to every connection still open.
import { expect } from 'vitest';
import type { Id } from '../../../client/relay/protocol';
import { dirname } from 'node:path';
import { RelayProcess, scratchDirectory, throwawayCertificate } from './relayProcess';
import { type Keys, TestClient, freshKeys, password } from './testClient';

const goingAway = 1001;

export interface User {
  readonly name: string;
  readonly id: Id;
  readonly keys: Keys;
  readonly client: TestClient;
  /** What the sign-in issued for resuming on another connection. */
  readonly sessionToken: string;
}

/** What our relay names of its extensions at every sign-in. */
export const relayFeatures = ['sessionResume', 'guildSettings', 'memberEvents', 'historyPages'];

/** 32 random bytes as base64url without padding. */
const aSessionToken: unknown = expect.stringMatching(/^[A-Za-z0-9_-]{43}$/);

type Certificate = ReturnType<typeof throwawayCertificate>;

export class RelayFixture {
  private readonly clients: TestClient[] = [];

  private constructor(
    private process: RelayProcess,
    private readonly scratch: ReturnType<typeof scratchDirectory>,
    private readonly certificate: Certificate | undefined,
    private readonly flags: readonly string[],
  ) {}

  /**
   * With `tls`, the relay serves wss:// with a certificate made for the suite, which its clients
   * trust; `flags` go to the relay as they are.
   */
  static async start({ tls = false, flags = [] as readonly string[] } = {}): Promise<RelayFixture> {
    const scratch = scratchDirectory();
    try {
      const certificate = tls ? throwawayCertificate(dirname(scratch.db)) : undefined;
      return new RelayFixture(await RelayProcess.start(scratch.db, 0, certificate, flags), scratch, certificate, flags);
    } catch (error) {
      scratch.remove();
      throw error;
    }
  }

  get db(): string {
    return this.scratch.db;
  }

  get relay(): RelayProcess {
    return this.process;
  }

  /** From `localAddress` when given (another loopback address, say). */
  async connect(localAddress?: string): Promise<TestClient> {
    const client = await TestClient.connect(this.process.url, this.certificate?.pem, localAddress);
    this.clients.push(client);
    return client;
  }

  /** Signs `name` in on a new connection; the account must exist. */
  async signIn(name: string, keys: Keys): Promise<User> {
    return logIn(await this.connect(), name, keys);
  }

  /** Registers `name` with fresh keys, then signs in on the same connection. */
  async signUp(name: string, localAddress?: string): Promise<User> {
    const keys = freshKeys();
    const client = await this.connect(localAddress);
    await client.ask({ type: 'REGISTER', username: name, password, ...keys }, 'REGISTER_SUCCESS');
    return logIn(client, name, keys);
  }

  /** SIGTERM, then the same database again; connections of the old process are forgotten. */
  async restart(): Promise<void> {
    await this.stopProcess();
    this.process = await RelayProcess.start(this.scratch.db, 0, this.certificate, this.flags);
  }

  /** SIGKILL: no chance to tidy up; `startAgain` opens the same database. */
  async kill(): Promise<void> {
    await this.process.kill();
    this.clients.length = 0;
  }

  async startAgain(): Promise<void> {
    this.process = await RelayProcess.start(this.scratch.db, 0, this.certificate, this.flags);
  }

  /** Stops the relay, checking the clean shutdown, and removes the database. */
  async stop(): Promise<void> {
    try {
      await this.stopProcess();
    } finally {
      this.scratch.remove();
    }
  }

  private async stopProcess(): Promise<void> {
    const open = this.clients.filter((client) => client.socket.readyState === client.socket.OPEN);
    this.clients.length = 0;
    const exit = await this.process.stop();
    expect(exit, this.process.output()).toEqual({ code: 0, signal: null });
    for (const client of open) expect((await client.closed).code).toBe(goingAway);
  }
}

async function logIn(client: TestClient, name: string, keys: Keys): Promise<User> {
  const success = await client.ask({ type: 'LOGIN', username: name, password }, 'LOGIN_SUCCESS');
  expect(success).toEqual({
    type: 'LOGIN_SUCCESS',
    userId: success.userId,
    username: name,
    ...keys,
    features: relayFeatures,
    sessionToken: aSessionToken,
  });
  return { name, id: success.userId, keys, client, sessionToken: success.sessionToken ?? '' };
}
