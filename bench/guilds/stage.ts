// What the guild benchmark adds to the shared page: a guild the user created through the interface
// on the real relay, with a second text channel, the benchmark's roles, and the user as owner.
import type { Channel, Guild, Member } from '../../client/relay/protocol';
import type { BenchPage } from '../support/page';
import { BENCH_ROLES } from './frames';

const CHANNEL_NAMES = ['general', 'bench-b'] as const;

export class GuildStage {
  // The channel now open: the benchmark switches between two, so that every history lands in a
  // list opened for another channel, as when a user opens a channel.
  private open = 1;

  private constructor(
    readonly bench: BenchPage,
    private readonly channels: readonly Channel[],
    /** The user's own entry, as the relay lists it. */
    readonly owner: Member,
    private readonly ownerOnlyMembers: string,
  ) {}

  /** Creates the guild and its second channel, and hands the page the guild with the benchmark's roles. */
  static async start(bench: BenchPage): Promise<GuildStage> {
    const { page } = bench;
    await bench.settled(
      async () => {
        await page.getByRole('button', { name: 'Add a Server' }).click();
        await page.getByLabel('Server Name').fill('Bench guild');
        await page.getByRole('button', { name: 'Create', exact: true }).click();
      },
      'FETCH_GUILD_MEMBERS',
      'GUILD_MEMBERS',
    );
    const [created] = bench.framesOf('received', 'GUILD_CREATED') as { guild: Guild }[];
    const [members] = bench.framesOf('received', 'GUILD_MEMBERS') as { members: Member[] }[];
    const owner = members?.members[0];
    if (created === undefined || owner === undefined) throw new Error('The relay did not create the guild');

    bench.promptAnswers.push(CHANNEL_NAMES[1]);
    const textChannels = page.getByRole('region', { name: 'Text Channels' });
    await bench.settled(
      () => textChannels.getByRole('button', { name: 'Create Channel' }).click(),
      'FETCH_CHANNEL_MSGS',
      'CHANNEL_HISTORY',
    );
    const channels = bench
      .framesOf('received', 'CHANNEL_CREATED')
      .map((event) => (event as { channel: Channel }).channel);
    const guild = { ...created.guild, channels: [...(created.guild.channels ?? []), ...channels], roles: BENCH_ROLES };
    if (guild.channels.map((channel) => channel.name).join() !== CHANNEL_NAMES.join()) {
      throw new Error(`The guild has channels ${JSON.stringify(guild.channels)}`);
    }
    await bench.handIn('GUILDS_LIST', JSON.stringify({ type: 'GUILDS_LIST', guilds: [guild] }));
    return new GuildStage(bench, guild.channels, owner, JSON.stringify(members));
  }

  /**
   * Opens the other channel from the sidebar and returns it once the relay's own (empty) history
   * for it has been shown.
   */
  async openOtherChannel(): Promise<Channel> {
    this.open = (this.open + 1) % this.channels.length;
    const channel = this.channels[this.open];
    if (channel === undefined) throw new Error('No channel to open');
    const sidebar = this.bench.page.getByRole('navigation', { name: 'Server' });
    await this.bench.settled(
      () => sidebar.getByRole('button', { name: channel.name }).click(),
      'FETCH_CHANNEL_MSGS',
      'CHANNEL_HISTORY',
    );
    return channel;
  }

  /**
   * Empties the open channel and the member list down to the user, then opens the other channel
   * and this one again, so that what a measurement hands in fills fresh lists; returns the channel
   * left open.
   */
  async reset(): Promise<Channel> {
    const open = this.channels[this.open];
    if (open === undefined) throw new Error('No channel is open');
    // A channel opened with messages already held shows them at once, and its list then glides
    // to the end of the history handed in after them instead of opening there.
    const emptied = { type: 'CHANNEL_HISTORY', channelId: open.id, messages: [] };
    await this.bench.handIn('CHANNEL_HISTORY', JSON.stringify(emptied));
    // Twice each: React holds on to the previous rendering's values until the next one, so after
    // a single change the lists before would still be counted as held.
    await this.bench.handIn('GUILD_MEMBERS', this.ownerOnlyMembers);
    await this.bench.handIn('GUILD_MEMBERS', this.ownerOnlyMembers);
    await this.openOtherChannel();
    return this.openOtherChannel();
  }
}
