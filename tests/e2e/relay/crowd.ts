// What every attack on the relay is made of: the relay it aims at, lanes of connections that begin
// again whenever they end until the attack stops, and a tally of what those connections met.
import type { Id, RelayRequest } from '../../../client/relay/protocol';
import { LoadClient, password } from './loadClient';

/** Where attacks come from; the victim signs in from another address. */
export const attackerAddress = '127.0.0.1';
/**
 * Where the attacks' own accounts are made and signed in with passwords: an earlier attack may
 * have spent the attacker address's registrations and sign-in tries.
 */
const setupAddress = '127.0.0.3';

/** The relay under attack. */
export interface Target {
  readonly url: string;
  /** Its log so far. */
  output(): string;
  /** Runs SQL on its database and returns what it printed. */
  sql(statement: string): string;
}

/** How often the attack's connections met each thing: a reply type, "ERROR <message>", a refusal. */
export type Tally = ReadonlyMap<string, number>;

export interface Running {
  /** Ends the attack, dropping every connection it holds. */
  stop(): Promise<Tally>;
}

export interface Attack {
  readonly name: string;
  /** Readies what the attack needs (accounts, a guild); the function returned starts it. */
  prepare(target: Target): Promise<() => Running>;
}

export class Crowd {
  readonly tally = new Map<string, number>();
  private readonly open = new Set<LoadClient>();
  private stopping = false;
  private wakeOnStop: () => void = () => undefined;
  private readonly stopped = new Promise<void>((resolve) => (this.wakeOnStop = resolve));
  private readonly lanes: Promise<void>[] = [];

  constructor(private readonly url: string) {}

  running(): boolean {
    return !this.stopping;
  }

  count(kind: string, times = 1): void {
    this.tally.set(kind, (this.tally.get(kind) ?? 0) + times);
  }

  /** Runs `count` lanes side by side, each begun again when it ends, until the attack stops. */
  run(count: number, lane: (index: number) => Promise<void>): void {
    for (let index = 0; index < count; index += 1) {
      this.lanes.push(
        (async () => {
          while (this.running()) {
            try {
              await lane(index);
            } catch (error) {
              if (this.running()) this.count(`failed: ${error instanceof Error ? error.message : String(error)}`);
              await this.wait(100);
            }
          }
        })(),
      );
    }
  }

  /** A connection from `address` held until the attack stops; undefined, and counted, if refused. */
  async connect(address: string): Promise<LoadClient | undefined> {
    let client: LoadClient;
    try {
      client = await LoadClient.connect(this.url, address);
    } catch {
      if (this.running()) this.count('connections refused');
      return undefined;
    }
    if (!this.running()) {
      client.terminate();
      return undefined;
    }
    this.open.add(client);
    void client.closed.then((code) => {
      if (this.open.delete(client) && this.running()) this.count(`closed by the relay (${String(code)})`);
    });
    return client;
  }

  /** Lets go of a connection without a closing handshake, which a paused reader would never read. */
  drop(client: LoadClient): void {
    this.open.delete(client);
    client.terminate();
  }

  /** Sends what `next` makes, keeping `depth` requests unanswered, until the connection ends. */
  async keepBusy(client: LoadClient, depth: number, next: () => RelayRequest, isReply: (type: string) => boolean) {
    let unanswered = 0;
    const fill = () => {
      for (; this.running() && unanswered < depth; unanswered += 1) client.send(next());
    };
    client.listen((type, error) => {
      this.count(error === undefined ? type : `ERROR ${error}`);
      if (error !== undefined || isReply(type)) unanswered -= 1;
      fill();
    });
    fill();
    await client.closed;
  }

  /** Waits `ms`, or less if the attack stops first. */
  async wait(ms: number): Promise<void> {
    let timer: NodeJS.Timeout | undefined;
    await Promise.race([new Promise((resolve) => (timer = setTimeout(resolve, ms))), this.stopped]);
    clearTimeout(timer);
  }

  async stop(): Promise<Tally> {
    this.stopping = true;
    this.wakeOnStop();
    for (const client of this.open) client.terminate();
    await Promise.all(this.lanes);
    return this.tally;
  }
}

export interface Account {
  readonly name: string;
  readonly id: Id;
  readonly sessionToken: string;
  /** Signed in, from the setup address. */
  readonly client: LoadClient;
}

/** Registers `name` and signs it in, from the setup address. */
export async function setUpAccount(url: string, name: string): Promise<Account> {
  const client = await LoadClient.connect(url, setupAddress);
  await client.ask({ type: 'REGISTER', username: name, password }, 'REGISTER_SUCCESS');
  const success = await client.ask({ type: 'LOGIN', username: name, password }, 'LOGIN_SUCCESS');
  if (success.sessionToken === undefined) throw new Error('the relay issued no session token');
  return { name, id: success.userId, sessionToken: success.sessionToken, client };
}
