// One relay for a suite: a fresh database, its connections, and a stop that checks the relay
// shut down cleanly and said goodbye (1001) to every connection still open.
import { expect } from 'vitest';
import type { Id } from '../../../client/relay/protocol';
import { RelayProcess, scratchDirectory } from './relay_process';
import { type Keys, TestClient, freshKeys, password } from './test_client';

const goingAway = 1001;

export interface User {
  readonly name: string;
  readonly id: Id;
  readonly keys: Keys;
  readonly client: TestClient;
}

export class RelayFixture {
  private readonly clients: TestClient[] = [];

  private constructor(
    private process: RelayProcess,
    private readonly scratch: ReturnType<typeof scratchDirectory>,
  ) {}

  static async start(): Promise<RelayFixture> {
    const scratch = scratchDirectory();
    try {
      return new RelayFixture(await RelayProcess.start(scratch.db), scratch);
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

  async connect(): Promise<TestClient> {
    const client = await TestClient.connect(this.process.url);
    this.clients.push(client);
    return client;
  }

  /** Signs `name` in on a new connection; the account must exist. */
  async signIn(name: string, keys: Keys): Promise<User> {
    const client = await this.connect();
    const success = await client.ask({ type: 'LOGIN', username: name, password }, 'LOGIN_SUCCESS');
    expect(success).toEqual({ type: 'LOGIN_SUCCESS', userId: success.userId, username: name, ...keys });
    return { name, id: success.userId, keys, client };
  }

  /** Registers `name` with fresh keys, then signs in on the same connection. */
  async signUp(name: string): Promise<User> {
    const keys = freshKeys();
    const client = await this.connect();
    await client.ask({ type: 'REGISTER', username: name, password, ...keys }, 'REGISTER_SUCCESS');
    const success = await client.ask({ type: 'LOGIN', username: name, password }, 'LOGIN_SUCCESS');
    expect(success).toEqual({ type: 'LOGIN_SUCCESS', userId: success.userId, username: name, ...keys });
    return { name, id: success.userId, keys, client };
  }

  /** SIGTERM, then the same database again; connections of the old process are forgotten. */
  async restart(): Promise<void> {
    await this.stopProcess();
    this.process = await RelayProcess.start(this.scratch.db);
  }

  /** SIGKILL: no chance to tidy up; `startAgain` opens the same database. */
  async kill(): Promise<void> {
    await this.process.kill();
    this.clients.length = 0;
  }

  async startAgain(): Promise<void> {
    this.process = await RelayProcess.start(this.scratch.db);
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
