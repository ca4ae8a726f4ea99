// The soak's clients: signed in from loopback addresses of their own (50 to each, under the
// relay's per-address cap), in guilds of 50, each sending a message every period, in turn a direct
// message to another client and a message to its guild's first channel. Counts what they receive.
import type { Id, RelayRequest } from '../../client/relay/protocol';
import { LoadClient } from '../../tests/e2e/relay/loadClient';

const clientsPerAddress = 50;
export const guildSize = 50;
const signInsAtOnce = 8;
const content = 'soak '.padEnd(150, 'x');

export interface Counts {
  sent: number;
  /** Deliveries the messages sent should make: one per direct message, one per other guild member. */
  due: number;
  delivered: number;
  readonly errors: Map<string, number>;
}

interface Member {
  readonly name: string;
  readonly client: LoadClient;
  channelId?: Id;
}

const addressOf = (index: number) => `127.0.0.${String(10 + Math.floor(index / clientsPerAddress))}`;

export class Population {
  readonly counts: Counts = { sent: 0, due: 0, delivered: 0, errors: new Map() };
  private readonly members: Member[] = [];
  private readonly timers: NodeJS.Timeout[] = [];
  private leaving = false;

  private constructor(private readonly url: string) {}

  /** Signs in every name (accounts made beforehand with `password`) and gathers them in guilds. */
  static async gather(url: string, names: readonly string[], password: string): Promise<Population> {
    const population = new Population(url);
    let next = 0;
    const lane = async () => {
      for (let index = next++; index < names.length; index = next++) {
        population.members[index] = await population.signIn(names[index] ?? '', index, password);
      }
    };
    await Promise.all(Array.from({ length: signInsAtOnce }, lane));
    for (let first = 0; first < names.length; first += guildSize) await population.formGuild(first);
    return population;
  }

  get size(): number {
    return this.members.length;
  }

  /** Each client sends once every `periodMs`, the clients spread evenly over the period. */
  startSending(periodMs: number): void {
    this.members.forEach((member, index) => {
      let turn = index;
      const send = () => { this.send(member, index, (turn += 1)); };
      const offset = (index * periodMs) / this.members.length;
      this.timers.push(setTimeout(() => {
        send();
        this.timers.push(setInterval(send, periodMs));
      }, offset));
    });
  }

  stopSending(): void {
    for (const timer of this.timers) clearTimeout(timer);
  }

  async leave(): Promise<void> {
    this.leaving = true;
    await Promise.all(this.members.map((member) => member.client.close()));
  }

  private count(kind: string): void {
    this.counts.errors.set(kind, (this.counts.errors.get(kind) ?? 0) + 1);
  }

  private async signIn(name: string, index: number, password: string): Promise<Member> {
    const client = await LoadClient.connect(this.url, addressOf(index));
    await client.ask({ type: 'LOGIN', username: name, password }, 'LOGIN_SUCCESS');
    client.listen((type, error) => {
      if (type === 'NEW_MSG' || type === 'NEW_GUILD_MSG') this.counts.delivered += 1;
      if (error !== undefined) this.count(`ERROR ${error}`);
    });
    void client.closed.then((code) => { if (!this.leaving) this.count(`closed by the relay (${String(code)})`); });
    return { name, client };
  }

  private async formGuild(first: number): Promise<void> {
    const [owner, ...others] = this.members.slice(first, first + guildSize);
    if (owner === undefined) return;
    const { guild } = await owner.client.ask({ type: 'CREATE_GUILD', name: `soak ${String(first)}` }, 'GUILD_CREATED');
    const channelId = guild.channels?.[0]?.id;
    if (channelId === undefined) throw new Error('a new guild came without a channel');
    owner.channelId = channelId;
    await Promise.all(
      others.map(async (member) => {
        await member.client.ask({ type: 'JOIN_GUILD', inviteCode: guild.id.slice(0, 8) }, 'GUILD_CREATED');
        member.channelId = channelId;
      }),
    );
  }

  private send(member: Member, index: number, turn: number): void {
    const guildStart = index - (index % guildSize);
    const othersInGuild = Math.min(guildSize, this.members.length - guildStart) - 1;
    const peer = this.members[(index + 1 + (turn % (this.members.length - 1))) % this.members.length];
    let request: RelayRequest;
    if (turn % 2 === 0 && member.channelId !== undefined) {
      request = { type: 'SEND_GUILD_MSG', channelId: member.channelId, content };
      this.counts.due += othersInGuild;
    } else {
      request = { type: 'SEND_MSG', recipient: peer?.name ?? member.name, content };
      this.counts.due += 1;
    }
    member.client.send(request);
    this.counts.sent += 1;
  }
}
