// A guild at every cap the relay has by default, with names of the longest kind, whose members ask
// for its guild list and member list again and again: the largest replies a member can ask for.
import type { Guild, RelayRequest } from '../../../client/relay/protocol';
import { type Account, type Attack, Crowd, type Target, attackerAddress, setUpAccount } from './crowd';

const caps = { channels: 100, categories: 20, roles: 50, members: 2000 };
const fetcherAccounts = 4;
const fetchingConnections = 16;
const fetchDepth = 4;

/** A name of the longest allowed (100 bytes), told apart by `kind` and `index`. */
const longName = (kind: string, index: number) => `${kind} ${String(index)} `.padEnd(100, 'x');

/** `count` requests sent at once, their replies awaited together. */
const many = <T>(count: number, ask: (index: number) => Promise<T>) =>
  Promise.all(Array.from({ length: count }, (_, index) => ask(index)));

async function buildGuild(owner: Account): Promise<Guild> {
  const { client } = owner;
  const { guild } = await client.ask({ type: 'CREATE_GUILD', name: longName('guild', 0) }, 'GUILD_CREATED');
  const guildId = guild.id;
  const categories = await many(caps.categories, (i) =>
    client.ask({ type: 'CREATE_CATEGORY', guildId, name: longName('category', i) }, 'CATEGORY_CREATED'),
  );
  // A new guild has one channel already.
  await many(caps.channels - (guild.channels?.length ?? 0), (i) => {
    const categoryId = categories[i % categories.length]?.category.id ?? 'text-channels';
    const name = longName('channel', i);
    return client.ask({ type: 'CREATE_CHANNEL', guildId, name, categoryId, channelType: 'text' }, 'CHANNEL_CREATED');
  });
  await many(caps.roles, (i) => client.ask({ type: 'CREATE_ROLE', guildId, name: longName('role', i) }, 'ROLE_CREATED'));
  return guild;
}

/** Members who never sign in, written straight into the database: registering each would take minutes. */
function addSilentMembers(target: Target, guildId: string, count: number): void {
  if (!/^[A-Za-z0-9]+$/.test(guildId)) throw new Error(`unexpected guild id ${guildId}`);
  target.sql(
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${String(count)}) ` +
      `INSERT INTO users (username, password_hash, public_key, encrypted_private_key, key_nonce) ` +
      `SELECT 'silent' || i, '', '', '', '' FROM n; ` +
      `INSERT INTO guild_members (guild_id, user_id, rank) ` +
      `SELECT '${guildId}', id, 'member' FROM users WHERE username LIKE 'silent%';`,
  );
}

/** Fails unless the relay refuses one more of everything the guild is capped in. */
async function checkAtCaps(target: Target, owner: Account, guild: Guild): Promise<void> {
  const guildId = guild.id;
  const latecomer = await setUpAccount(target.url, 'latecomer');
  const oneMore: [Account, RelayRequest, string][] = [
    [owner, { type: 'CREATE_CHANNEL', guildId, name: 'one more', categoryId: 'text-channels', channelType: 'text' }, 'channels'],
    [owner, { type: 'CREATE_CATEGORY', guildId, name: 'one more' }, 'categories'],
    [owner, { type: 'CREATE_ROLE', guildId, name: 'one more' }, 'roles'],
    [latecomer, { type: 'JOIN_GUILD', inviteCode: guildId.slice(0, 8) }, 'members'],
  ];
  for (const [account, request, what] of oneMore) {
    const { message } = await account.client.ask(request, 'ERROR');
    if (message !== `This server has too many ${what}`) throw new Error(`the guild is not at its cap of ${what}: ${message}`);
  }
  await latecomer.client.close();
}

export const maximalGuild: Attack = {
  name: 'members of a guild at the caps fetching it',
  async prepare(target: Target) {
    const owner = await setUpAccount(target.url, 'guild-owner');
    const guild = await buildGuild(owner);
    const fetchers: Account[] = [];
    for (let i = 0; i < fetcherAccounts; i += 1) {
      const fetcher = await setUpAccount(target.url, `fetcher${String(i)}`);
      await fetcher.client.ask({ type: 'JOIN_GUILD', inviteCode: guild.id.slice(0, 8) }, 'GUILD_CREATED');
      fetchers.push(fetcher);
    }
    addSilentMembers(target, guild.id, caps.members - 1 - fetcherAccounts);
    await checkAtCaps(target, owner, guild);
    await Promise.all([owner, ...fetchers].map((account) => account.client.close()));

    return () => {
      const crowd = new Crowd(target.url);
      crowd.run(fetchingConnections, async (index) => {
        const client = await crowd.connect(attackerAddress);
        if (client === undefined) return crowd.wait(250);
        const sessionToken = fetchers[index % fetchers.length]?.sessionToken ?? '';
        await client.ask({ type: 'RESUME_SESSION', sessionToken }, 'SESSION_RESUMED');
        let asked = 0;
        const next = (): RelayRequest =>
          (asked += 1) % 2 === 0 ? { type: 'FETCH_GUILDS' } : { type: 'FETCH_GUILD_MEMBERS', guildId: guild.id };
        await crowd.keepBusy(client, fetchDepth, next, (type) => type === 'GUILDS_LIST' || type === 'GUILD_MEMBERS');
      });
      return crowd;
    };
  },
};
