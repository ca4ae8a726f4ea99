// A cluster for a suite: a throwaway PostgreSQL and Redis, N velto-relay nodes on free ports, and
// HAProxy with the configuration shipped in deploy/haproxy, all stopped at the end. Clients connect
// through HAProxy; a test that needs a user on a given node drains the others on HAProxy's admin
// socket while that user connects, as an operator would, and the node's log confirms where it went.
import { type ChildProcess, spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { type AddressInfo, createConnection, createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect } from 'vitest';
import { type User, relayFeatures } from '../relay/relayFixture';
import { RelayProcess } from '../relay/relayProcess';
import { type Keys, TestClient, freshKeys, password, sleep } from '../relay/testClient';
import { waitTimeoutMs } from '../relay/within';

const repositoryRoot = fileURLToPath(new URL('../../../', import.meta.url));
export const haproxyConfig = join(repositoryRoot, 'deploy/haproxy/velto-relay.cfg');
const startTimeoutMs = 60_000; // generous: initdb on two busy cores

/** A helper process that prints one line (its URL) once ready, and stops on SIGTERM. */
class Service {
  private constructor(
    private readonly child: ChildProcess,
    readonly url: string,
  ) {}

  static async start(script: string): Promise<Service> {
    const child = spawn(join(repositoryRoot, 'tests/support', script), { stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    const url = await new Promise<string>((resolve, reject) => {
      const timer = setTimeout(() => { reject(new Error(`${script} did not start\n${output}`)); }, startTimeoutMs);
      child.stdout.on('data', (chunk: Buffer) => {
        output += chunk.toString();
        const line = /^(\S+)\n/.exec(output);
        if (line?.[1] !== undefined) {
          clearTimeout(timer);
          resolve(line[1]);
        }
      });
      child.stderr.on('data', (chunk: Buffer) => { output += chunk.toString(); });
      child.on('exit', () => {
        clearTimeout(timer);
        reject(new Error(`${script} exited\n${output}`));
      });
    });
    return new Service(child, url);
  }

  async stop(): Promise<void> {
    if (this.child.exitCode !== null || this.child.signalCode !== null) return;
    const exited = new Promise((resolve) => this.child.once('exit', resolve));
    this.child.kill('SIGTERM');
    await exited;
  }
}

/** A loopback port nothing listens on just now. */
async function freePort(): Promise<number> {
  const server = createServer();
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  await new Promise((resolve) => server.close(resolve));
  return port;
}

export interface Node {
  readonly name: string;
  readonly address: string;
  process: RelayProcess;
}

export class Cluster {
  private readonly clients: TestClient[] = [];
  private haproxyLog = '';

  private constructor(
    private readonly postgres: Service,
    private readonly redis: Service,
    readonly nodes: Node[],
    private readonly haproxy: ChildProcess,
    private readonly listen: string,
    private readonly adminSocket: string,
    private readonly scratch: string,
    readonly nodeExpiry: number,
  ) {
    haproxy.stdout?.on('data', (chunk: Buffer) => { this.haproxyLog += chunk.toString(); });
    haproxy.stderr?.on('data', (chunk: Buffer) => { this.haproxyLog += chunk.toString(); });
  }

  /** `size` nodes (2 or 3: the configuration names three) whose heartbeats expire after `nodeExpiry` s. */
  static async start(size: number, nodeExpiry = 10): Promise<Cluster> {
    const scratch = mkdtempSync(join(tmpdir(), 'velto-cluster-e2e-'));
    const postgres = await Service.start('postgres-server');
    const redis = await Service.start('redis-server');
    const nodes: Node[] = [];
    for (let index = 1; index <= size; index += 1) {
      const name = `node${String(index)}`;
      const address = `127.0.0.1:${String(await freePort())}`;
      const process = await RelayProcess.launch(nodeArguments(name, address, postgres.url, redis.url, nodeExpiry));
      nodes.push({ name, address, process });
    }
    const listen = `127.0.0.1:${String(await freePort())}`;
    const adminSocket = join(scratch, 'admin.sock');
    const environment: Record<string, string> = { VELTO_LISTEN: listen, VELTO_HAPROXY_SOCKET: adminSocket };
    nodes.forEach((node, index) => { environment[`VELTO_NODE${String(index + 1)}`] = node.address; });
    const haproxy = spawn('haproxy', ['-f', haproxyConfig], {
      env: { ...process.env, ...environment },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    const cluster = new Cluster(postgres, redis, nodes, haproxy, listen, adminSocket, scratch, nodeExpiry);
    try {
      await cluster.waitForHaproxy();
    } catch (error) {
      await cluster.stop();
      throw error;
    }
    return cluster;
  }

  /** Kills node `index` with SIGKILL and starts nothing in its place. */
  async kill(index: number): Promise<void> {
    await this.node(index).process.kill();
  }

  /** A connection through HAProxy, wherever it sends it, from `localAddress` if given (a 127.x.y.z). */
  async connect(localAddress?: string): Promise<TestClient> {
    const client = await TestClient.connect(`ws://${this.listen}`, undefined, localAddress);
    this.clients.push(client);
    return client;
  }

  /** A connection through HAProxy that lands on node `index`: the others are drained meanwhile. */
  async connectTo(index: number, localAddress?: string): Promise<TestClient> {
    const others = this.nodes.filter((_, other) => other !== index);
    for (const node of others) await this.command(`set server relays/${node.name} state drain`);
    try {
      return await this.connect(localAddress);
    } finally {
      for (const node of others) await this.command(`set server relays/${node.name} state ready`);
    }
  }

  /** Registers `name` and signs in on node `index`, checking from its log that it is there. */
  async signUp(name: string, index: number): Promise<User> {
    const keys = freshKeys();
    const client = await this.connectTo(index);
    await client.ask({ type: 'REGISTER', username: name, password, ...keys }, 'REGISTER_SUCCESS');
    const user = await logIn(client, name, keys);
    await this.expectSignIns(name, index, 1);
    return user;
  }

  /** Signs `user` in again on node `index`, on a new connection. */
  async signIn(user: User, index: number): Promise<TestClient> {
    const before = this.signIns(user.name, index);
    const client = await this.connectTo(index);
    await logIn(client, user.name, user.keys);
    await this.expectSignIns(user.name, index, before + 1);
    return client;
  }

  /** How often node `index` has logged `name` signing in or resuming a session. */
  signIns(name: string, index: number): number {
    const signIn = new RegExp(`^\\S+ conn=\\d+ (?:signed in|resumed session) as ${name}$`, 'gm');
    return this.node(index).process.output().match(signIn)?.length ?? 0;
  }

  /** Waits for node `index` to have logged `count` sign-ins of `name`: the line may trail the reply. */
  async expectSignIns(name: string, index: number, count: number): Promise<void> {
    const deadline = Date.now() + waitTimeoutMs;
    while (this.signIns(name, index) < count && Date.now() < deadline) await sleep(20);
    expect(this.signIns(name, index), `sign-ins of ${name} on node ${String(index)}`).toBe(count);
  }

  node(index: number): Node {
    const node = this.nodes[index];
    if (node === undefined) throw new Error(`no node ${String(index)}`);
    return node;
  }

  /** Stops HAProxy, every node still running (each must exit cleanly), Redis and PostgreSQL. */
  async stop(): Promise<void> {
    try {
      for (const client of this.clients) client.socket.terminate();
      const exited = new Promise((resolve) => this.haproxy.once('exit', resolve));
      if (this.haproxy.exitCode === null) this.haproxy.kill('SIGTERM');
      await exited;
      for (const node of this.nodes) {
        const exit = await node.process.stop();
        if (exit.signal !== 'SIGKILL') expect(exit, node.process.output()).toEqual({ code: 0, signal: null });
      }
    } finally {
      await this.redis.stop();
      await this.postgres.stop();
      rmSync(this.scratch, { recursive: true, force: true });
    }
  }

  /** One command on HAProxy's admin socket that must be answered with nothing (no complaint). */
  private async command(command: string): Promise<void> {
    expect((await this.admin(command)).trim(), command).toBe('');
  }

  private admin(command: string): Promise<string> {
    return new Promise<string>((resolve, reject) => {
      let text = '';
      const socket = createConnection(this.adminSocket, () => socket.end(`${command}\n`));
      socket.on('data', (chunk: Buffer) => { text += chunk.toString(); });
      socket.on('end', () => { resolve(text); });
      socket.on('error', reject);
    });
  }

  /** Until HAProxy answers on its admin socket and its frontend accepts WebSockets. */
  private async waitForHaproxy(): Promise<void> {
    const deadline = Date.now() + startTimeoutMs;
    for (;;) {
      if (this.haproxy.exitCode !== null) throw new Error(`haproxy exited\n${this.haproxyLog}`);
      try {
        await this.admin('show info typed 1');
      } catch {
        if (Date.now() > deadline) throw new Error(`haproxy did not start\n${this.haproxyLog}`);
        await sleep(100);
        continue;
      }
      return;
    }
  }
}

function nodeArguments(name: string, address: string, store: string, bus: string, nodeExpiry: number): string[] {
  const port = address.split(':')[1] ?? '0';
  return [
    '--port', port, '--bind', '127.0.0.1', '--store', store, '--bus', bus,
    '--node-id', name, '--node-expiry', String(nodeExpiry), '--trusted-proxy', '127.0.0.1',
  ];
}

async function logIn(client: TestClient, name: string, keys: Keys): Promise<User> {
  const success = await client.ask({ type: 'LOGIN', username: name, password }, 'LOGIN_SUCCESS');
  expect(success).toMatchObject({ userId: success.userId, username: name, features: relayFeatures });
  return { name, id: success.userId, keys, client, sessionToken: success.sessionToken ?? '' };
}
