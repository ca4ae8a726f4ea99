// Users walking every request over a real socket: the exact frames each connection receives, and
// silence everywhere else.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Guild, Id, RelayMessageOf, RelayRequest } from '../../../client/relay/protocol';
import { RelayFixture, type User, relayFeatures } from './relayFixture';
import { sqlite } from './relayProcess';
import { type TestClient, base64Bytes, freshKeys, password } from './testClient';

let fixture: RelayFixture;
let serial = 0;
/** A user name no other test uses. */
const unique = (name: string) => `${name}${String((serial += 1))}`;

// Matchers typed as what they stand for in an expected frame.
const nowish = (): unknown => expect.toSatisfy((value: number) => Math.abs(value - Date.now() / 1000) < 60);
const someId: unknown = expect.anything();
const someNumber: unknown = expect.any(Number);
const inviteCodeFirst: unknown = expect.stringMatching(/^[A-Za-z0-9]{8}/);

type NewMessage = RelayMessageOf<'NEW_MSG'>;

function firstChannelId(guild: Guild): Id {
  const channel = guild.channels?.[0];
  if (channel === undefined) throw new Error(`guild without a channel: ${JSON.stringify(guild)}`);
  return channel.id;
}
const error = (message: string) => ({ type: 'ERROR', message });

async function users<const Names extends readonly string[]>(...names: Names): Promise<{ [K in keyof Names]: User }> {
  const signedUp: User[] = [];
  for (const name of names) signedUp.push(await fixture.signUp(unique(name)));
  return signedUp as { [K in keyof Names]: User };
}

const silent = (...clients: TestClient[]) => Promise.all(clients.map((client) => client.expectNothing()));

/** What a client deriving keys from the password hands the relay: fresh values of the right sizes. */
const derivedAccount = () => ({
  authKey: base64Bytes(32),
  salt: base64Bytes(16),
  opsLimit: 3,
  memLimit: 268_435_456,
  encryptedPrivateKey: base64Bytes(48),
  keyNonce: base64Bytes(24),
});

beforeAll(async () => {
  fixture = await RelayFixture.start();
});

afterAll(async () => {
  await fixture.stop();
});

describe('accounts', () => {
  test('names are unique and a wrong user or password gets one and the same text', async () => {
    const [ann] = await users('ann');
    const stranger = await fixture.connect();
    const register = { type: 'REGISTER', username: ann.name, password: 'other', ...freshKeys() } as const;
    expect((await stranger.ask(register, 'ERROR')).message).toBe('Username already taken');
    const attempts = [
      { username: ann.name, password: 'wrong password' },
      { username: unique('nobody'), password },
    ];
    const texts = [];
    for (const attempt of attempts) texts.push((await stranger.ask({ type: 'LOGIN', ...attempt }, 'ERROR')).message);
    expect(texts).toEqual(['Invalid username or password', 'Invalid username or password']);
    await stranger.expectNothing();
  });

  test.each([
    ['an empty name', ''],
    ['a name over 32 bytes', 'n'.repeat(33)],
  ])('registering with %s is refused', async (_, username) => {
    const client = await fixture.connect();
    await client.ask({ type: 'REGISTER', username, password, ...freshKeys() }, 'ERROR');
    await client.expectNothing();
  });

  test('nothing but signing in and registering is served before sign-in', async () => {
    const [ann] = await users('ann');
    const requests: RelayRequest[] = [
      { type: 'UPGRADE_ACCOUNT', password, ...derivedAccount() },
      { type: 'FETCH_CONVERSATIONS' },
      { type: 'FETCH_FRIENDS' },
      { type: 'FETCH_GUILDS' },
      { type: 'GET_PUBLIC_KEY', username: ann.name },
      { type: 'SEND_MSG', recipient: ann.name, content: 'hello?' },
      { type: 'CREATE_GUILD', name: 'Sneaky' },
      { type: 'SEND_FRIEND_REQUEST', recipient: ann.name },
    ];
    const anonymous = await fixture.connect();
    for (const request of requests) anonymous.send(request);
    await anonymous.expectFrames(...requests.map(() => error('Not signed in')));
    await ann.client.expectNothing();
  });
});

describe('accounts that sign in with a derived key', () => {
  const aSalt: unknown = expect.stringMatching(/^[A-Za-z0-9+/]{22}==$/);
  const aSessionToken: unknown = expect.stringMatching(/^[A-Za-z0-9_-]{43}$/);
  const params = (username: string) => ({ type: 'GET_ACCOUNT_PARAMS', username }) as const;
  const refused = error('Invalid username or password');

  test('register with the key, then only the key signs in', async () => {
    const name = unique('ann');
    const publicKey = base64Bytes(32);
    const account = derivedAccount();
    const { authKey, salt, opsLimit, memLimit, encryptedPrivateKey, keyNonce } = account;
    const client = await fixture.connect();
    await client.ask({ type: 'REGISTER_V2', username: name, publicKey, ...account }, 'REGISTER_SUCCESS');
    expect(await client.ask(params(name), 'ACCOUNT_PARAMS')).toEqual({
      type: 'ACCOUNT_PARAMS',
      username: name,
      version: 2,
      salt,
      opsLimit,
      memLimit,
    });
    expect(await client.ask({ type: 'LOGIN', username: name, password }, 'ERROR')).toEqual(refused);
    expect(await client.ask({ type: 'LOGIN_V2', username: name, authKey: base64Bytes(32) }, 'ERROR')).toEqual(refused);
    expect(await client.ask({ type: 'LOGIN_V2', username: name, authKey }, 'LOGIN_SUCCESS')).toEqual({
      type: 'LOGIN_SUCCESS',
      userId: someId,
      username: name,
      publicKey,
      encryptedPrivateKey,
      keyNonce,
      features: relayFeatures,
      sessionToken: aSessionToken,
    });
  });

  test('an old account signs in with its password, upgrades once, and then only the key signs in', async () => {
    const [ann] = await users('ann');
    expect(await ann.client.ask(params(ann.name), 'ACCOUNT_PARAMS')).toEqual({
      type: 'ACCOUNT_PARAMS',
      username: ann.name,
      version: 1,
    });
    const upgrade = derivedAccount();
    const upgradeWith = (proof: string) => ({ type: 'UPGRADE_ACCOUNT', password: proof, ...upgrade }) as const;
    expect(await ann.client.ask(upgradeWith('wrong password'), 'ERROR')).toEqual(refused);
    await ann.client.ask(upgradeWith(password), 'ACCOUNT_UPGRADED');
    expect(await ann.client.ask(upgradeWith(password), 'ERROR')).toEqual(error('Account already upgraded'));

    const later = await fixture.connect();
    const { authKey, salt, opsLimit, memLimit, encryptedPrivateKey, keyNonce } = upgrade;
    expect(await later.ask(params(ann.name), 'ACCOUNT_PARAMS')).toEqual({
      type: 'ACCOUNT_PARAMS',
      username: ann.name,
      version: 2,
      salt,
      opsLimit,
      memLimit,
    });
    expect(await later.ask({ type: 'LOGIN', username: ann.name, password }, 'ERROR')).toEqual(refused);
    expect(await later.ask({ type: 'LOGIN_V2', username: ann.name, authKey }, 'LOGIN_SUCCESS')).toEqual({
      type: 'LOGIN_SUCCESS',
      userId: ann.id,
      username: ann.name,
      publicKey: ann.keys.publicKey,
      encryptedPrivateKey,
      keyNonce,
      features: relayFeatures,
      sessionToken: aSessionToken,
    });
  });

  test('a name without an account gets version-2 params, the same each time and after a restart', async () => {
    const name = unique('nobody');
    const first = await (await fixture.connect()).ask(params(name), 'ACCOUNT_PARAMS');
    expect(first).toEqual({
      type: 'ACCOUNT_PARAMS',
      username: name,
      version: 2,
      salt: aSalt,
      opsLimit: 3,
      memLimit: 268_435_456,
    });
    const other = await (await fixture.connect()).ask(params(unique('nobody')), 'ACCOUNT_PARAMS');
    expect(other).toEqual({ ...first, username: other.username, salt: aSalt });
    expect(other).not.toEqual({ ...first, username: other.username });
    await fixture.restart();
    expect(await (await fixture.connect()).ask(params(name), 'ACCOUNT_PARAMS')).toEqual(first);
  });
});

describe('direct messages', () => {
  test('are stored exactly as sent and pushed to every connection of the recipient only', async () => {
    const [ann, bob, cy] = await users('ann', 'bob', 'cy');
    const bobElsewhere = await fixture.signIn(bob.name, bob.keys);
    const seal = { nonce: base64Bytes(24), senderPublicKey: ann.keys.publicKey, recipientPublicKey: bob.keys.publicKey };
    const sealedContent = base64Bytes(21);
    ann.client.send({ type: 'SEND_MSG', recipient: bob.name, content: sealedContent, seal });
    ann.client.send({ type: 'SEND_MSG', recipient: bob.name, content: 'plain ✓ text' });

    const sealed = {
        id: someId,
        sender: ann.name,
        content: sealedContent,
        timestamp: nowish(),
        encrypted: true,
        nonce: seal.nonce,
        senderPublicKey: seal.senderPublicKey,
      };
    const plain = { id: someId, sender: ann.name, content: 'plain ✓ text', timestamp: nowish(), encrypted: false };
    const pushed = [sealed, plain].map((message) => ({ type: 'NEW_MSG', ...message }));
    const [first, second] = (await bob.client.expectFrames(...pushed)) as [NewMessage, NewMessage];
    await bobElsewhere.client.expectFrames(first, second);
    await silent(ann.client, cy.client);

    const stored = [
      { ...sealed, id: first.id, recipient: bob.name, recipientPublicKey: seal.recipientPublicKey },
      { ...plain, id: second.id, recipient: bob.name },
    ];
    for (const [reader, other] of [
      [ann, bob],
      [bob, ann],
    ] as const) {
      expect(await reader.client.ask({ type: 'FETCH_MSGS', withUser: other.name }, 'HISTORY')).toEqual({
        type: 'HISTORY',
        withUser: other.name,
        hasOlder: false,
        messages: stored,
      });
    }
    expect(await cy.client.ask({ type: 'FETCH_MSGS', withUser: ann.name }, 'HISTORY')).toEqual({
      type: 'HISTORY',
      withUser: ann.name,
      hasOlder: false,
      messages: [],
    });
  });

  test('conversation lists and public keys', async () => {
    const [ann, bob, cy] = await users('ann', 'bob', 'cy');
    ann.client.send({ type: 'SEND_MSG', recipient: bob.name, content: 'hi bob' });
    cy.client.send({ type: 'SEND_MSG', recipient: ann.name, content: 'hi ann' });
    await bob.client.next('NEW_MSG');
    await ann.client.next('NEW_MSG');
    const conversations = async (user: User) =>
      [...(await user.client.ask({ type: 'FETCH_CONVERSATIONS' }, 'ALL_CONVERSATIONS')).conversations].sort();
    expect(await conversations(ann)).toEqual([bob.name, cy.name].sort());
    expect(await conversations(bob)).toEqual([ann.name]);

    const unknown = unique('nobody');
    for (const [username, publicKey] of [
      [bob.name, bob.keys.publicKey],
      [unknown, ''],
    ] as const) {
      expect(await ann.client.ask({ type: 'GET_PUBLIC_KEY', username }, 'PUBLIC_KEY')).toEqual({
        type: 'PUBLIC_KEY',
        username,
        publicKey,
      });
    }
    await silent(ann.client, bob.client, cy.client);
  });
});

describe('friends and presence', () => {
  test('request, accept, presence on first open and last close, remove', async () => {
    const [ann, bob, cy] = await users('ann', 'bob', 'cy');
    ann.client.send({ type: 'SEND_FRIEND_REQUEST', recipient: bob.name });
    const request = await bob.client.next('FRIEND_REQUEST_RECEIVED');
    expect(request).toEqual({ type: 'FRIEND_REQUEST_RECEIVED', id: request.id, sender: ann.name });
    await silent(ann.client, bob.client, cy.client);

    expect(await ann.client.ask({ type: 'FETCH_FRIENDS' }, 'FRIENDS_LIST')).toEqual({
      type: 'FRIENDS_LIST',
      friends: [],
      outgoing: [{ id: request.id, username: bob.name }],
      pending: [],
    });
    expect(await bob.client.ask({ type: 'FETCH_FRIENDS' }, 'FRIENDS_LIST')).toEqual({
      type: 'FRIENDS_LIST',
      friends: [],
      outgoing: [],
      pending: [{ id: request.id, sender: ann.name }],
    });

    bob.client.send({ type: 'ACCEPT_FRIEND_REQUEST', requestId: request.id });
    await ann.client.expectFrames({ type: 'FRIEND_ADDED' });
    await bob.client.expectFrames({ type: 'FRIEND_ADDED' });
    await cy.client.expectNothing();
    expect(await ann.client.ask({ type: 'FETCH_FRIENDS' }, 'FRIENDS_LIST')).toEqual({
      type: 'FRIENDS_LIST',
      friends: [{ username: bob.name, online: true }],
      outgoing: [],
      pending: [],
    });

    // A second connection is neither the first to open nor the last to close.
    const bobElsewhere = await fixture.signIn(bob.name, bob.keys);
    await bobElsewhere.client.close();
    await ann.client.expectNothing();
    await bob.client.close();
    await ann.client.expectFrames({ type: 'FRIEND_OFFLINE', username: bob.name });
    expect((await ann.client.ask({ type: 'FETCH_FRIENDS' }, 'FRIENDS_LIST')).friends).toEqual([
      { username: bob.name, online: false },
    ]);
    const bobAgain = await fixture.signIn(bob.name, bob.keys);
    await ann.client.expectFrames({ type: 'FRIEND_ONLINE', username: bob.name });
    await silent(bobAgain.client, cy.client);

    ann.client.send({ type: 'REMOVE_FRIEND', friendUsername: bob.name });
    await ann.client.expectFrames({ type: 'FRIEND_REMOVED' });
    await bobAgain.client.expectFrames({ type: 'FRIEND_REMOVED' });
    await cy.client.expectNothing();
    await bobAgain.client.close();
    await ann.client.expectNothing();
  });

  test('a rejected request disappears and tells the requester nothing', async () => {
    const [ann, cy] = await users('ann', 'cy');
    cy.client.send({ type: 'SEND_FRIEND_REQUEST', recipient: ann.name });
    const request = await ann.client.next('FRIEND_REQUEST_RECEIVED');
    ann.client.send({ type: 'REJECT_FRIEND_REQUEST', requestId: request.id });
    await ann.client.expectFrames({ type: 'FRIENDS_LIST', friends: [], outgoing: [], pending: [] });
    await cy.client.expectNothing();
    expect(await cy.client.ask({ type: 'FETCH_FRIENDS' }, 'FRIENDS_LIST')).toEqual({
      type: 'FRIENDS_LIST',
      friends: [],
      outgoing: [],
      pending: [],
    });
    await ann.client.ask({ type: 'ACCEPT_FRIEND_REQUEST', requestId: request.id }, 'ERROR');
  });
});

describe('guilds', () => {
  async function createGuild(owner: User, name: string): Promise<Guild> {
    const { guild } = await owner.client.ask({ type: 'CREATE_GUILD', name }, 'GUILD_CREATED');
    return guild;
  }

  test('create, join by code, members, and channel messages to the other connections only', async () => {
    const [ann, bob, cy] = await users('ann', 'bob', 'cy');
    const guild = await createGuild(ann, 'Hall');
    expect(guild).toEqual({
      id: inviteCodeFirst,
      name: 'Hall',
      description: '',
      channels: [{ id: someId, name: 'general', type: 'text', position: someNumber }],
      roles: [],
    });
    const code = guild.id.slice(0, 8);
    expect(await bob.client.ask({ type: 'JOIN_GUILD', inviteCode: code }, 'GUILD_CREATED')).toEqual({
      type: 'GUILD_CREATED',
      guild,
    });
    const joined: unknown = expect.objectContaining({ user_id: bob.id, username: bob.name, online: true, roles: [], role: 'member' });
    await ann.client.expectFrames({ type: 'MEMBER_JOINED', guildId: guild.id, member: joined });
    await bob.client.expectNothing();
    const badCode = code === 'ZZZZZZZZ' ? 'YYYYYYYY' : 'ZZZZZZZZ';
    await cy.client.ask({ type: 'JOIN_GUILD', inviteCode: badCode }, 'ERROR');
    await bob.client.ask({ type: 'JOIN_GUILD', inviteCode: code }, 'ERROR');
    expect(await bob.client.ask({ type: 'FETCH_GUILDS' }, 'GUILDS_LIST')).toEqual({ type: 'GUILDS_LIST', guilds: [guild] });

    const members = (await ann.client.ask({ type: 'FETCH_GUILD_MEMBERS', guildId: guild.id }, 'GUILD_MEMBERS')).members;
    expect(members).toEqual([
      expect.objectContaining({ user_id: ann.id, username: ann.name, online: true, roles: [], role: 'owner' }),
      expect.objectContaining({ user_id: bob.id, username: bob.name, online: true, roles: [], role: 'member' }),
    ]);

    const channelId = firstChannelId(guild);
    const annElsewhere = await fixture.signIn(ann.name, ann.keys);
    ann.client.send({ type: 'SEND_GUILD_MSG', channelId, content: 'welcome' });
    const event = {
      type: 'NEW_GUILD_MSG',
      channelId,
      message: { id: someId, sender: ann.name, content: 'welcome', timestamp: nowish(), encrypted: false },
    };
    const [delivered] = (await bob.client.expectFrames(event)) as [RelayMessageOf<'NEW_GUILD_MSG'>];
    await annElsewhere.client.expectFrames({ ...event, message: delivered.message });
    await silent(ann.client, cy.client);
    bob.client.send({ type: 'SEND_GUILD_MSG', channelId, content: 'thanks' });
    for (const client of [ann.client, annElsewhere.client]) await client.next('NEW_GUILD_MSG');

    const history = await cy.client.ask({ type: 'FETCH_CHANNEL_MSGS', channelId }, 'ERROR');
    expect(history.message).toBe('Channel not found');
    expect(await bob.client.ask({ type: 'FETCH_CHANNEL_MSGS', channelId }, 'CHANNEL_HISTORY')).toEqual({
      type: 'CHANNEL_HISTORY',
      channelId,
      hasOlder: false,
      messages: [delivered.message, expect.objectContaining({ sender: bob.name, content: 'thanks' })],
    });
    await silent(annElsewhere.client, bob.client, cy.client);
  });

  test('channels, categories, roles and member roles reach every online member', async () => {
    const [ann, bob, cy] = await users('ann', 'bob', 'cy');
    const guild = await createGuild(ann, 'Workshop');
    await bob.client.ask({ type: 'JOIN_GUILD', inviteCode: guild.id.slice(0, 8) }, 'GUILD_CREATED');
    await ann.client.next('MEMBER_JOINED');
    const guildId = guild.id;

    // Every member's connections, the sender's own included, see each change; the outsider none.
    async function change(request: RelayRequest, expected: Record<string, unknown>) {
      ann.client.send(request);
      const [event] = await ann.client.expectFrames({ guildId, ...expected });
      await bob.client.expectFrames(event);
      await cy.client.expectNothing();
      return event as never;
    }

    const voice: RelayMessageOf<'CHANNEL_CREATED'> = await change(
      { type: 'CREATE_CHANNEL', guildId, name: 'lounge', categoryId: 'voice-channels', channelType: 'voice' },
      { type: 'CHANNEL_CREATED', channel: { id: someId, name: 'lounge', type: 'voice', position: someNumber } },
    );
    const category: RelayMessageOf<'CATEGORY_CREATED'> = await change(
      { type: 'CREATE_CATEGORY', guildId, name: 'Events' },
      { type: 'CATEGORY_CREATED', category: { id: someId, name: 'Events', channels: [] } },
    );
    const categoryId = category.category.id;
    await change(
      { type: 'CREATE_CHANNEL', guildId, name: 'plans', categoryId, channelType: 'text' },
      {
        type: 'CHANNEL_CREATED',
        channel: { id: someId, name: 'plans', type: 'text', position: someNumber },
        categoryId,
      },
    );
    const created: RelayMessageOf<'ROLE_CREATED'> = await change(
      { type: 'CREATE_ROLE', guildId, name: 'Crew' },
      { type: 'ROLE_CREATED', role: { id: someId, name: 'Crew', color: '#99aab5', hoist: 0, position: someNumber } },
    );
    const roleId = created.role.id;
    await change(
      { type: 'UPDATE_ROLE', guildId, roleId, name: 'Core crew', color: '#ff8800', hoist: 1, position: 5 },
      { type: 'ROLE_UPDATED', role: { id: roleId, name: 'Core crew', color: '#ff8800', hoist: 1, position: 5 } },
    );
    await change(
      { type: 'ADD_MEMBER_ROLE', guildId, targetUserId: bob.id, roleId },
      { type: 'MEMBER_ROLE_ADDED', userId: bob.id, roleId },
    );
    const members = (await bob.client.ask({ type: 'FETCH_GUILD_MEMBERS', guildId }, 'GUILD_MEMBERS')).members;
    expect(members.find((member) => member.username === bob.name)?.roles).toEqual([roleId]);

    const { guilds } = await bob.client.ask({ type: 'FETCH_GUILDS' }, 'GUILDS_LIST');
    expect(guilds).toEqual([
      expect.objectContaining({
        id: guildId,
        categories: [expect.objectContaining({ id: categoryId, channels: [expect.objectContaining({ name: 'plans' })] })],
        roles: [{ id: roleId, name: 'Core crew', color: '#ff8800', hoist: 1, position: 5 }],
      }),
    ]);
    expect(guilds[0]?.channels?.map((channel) => channel.name).sort()).toEqual(['general', 'lounge', 'plans']);
    expect(voice.channel.type).toBe('voice');

    await change(
      { type: 'REMOVE_MEMBER_ROLE', guildId, targetUserId: bob.id, roleId },
      { type: 'MEMBER_ROLE_REMOVED', userId: bob.id, roleId },
    );
    await change({ type: 'DELETE_ROLE', guildId, roleId }, { type: 'ROLE_DELETED', roleId });
    await change({ type: 'DELETE_CATEGORY', guildId, categoryId }, { type: 'CATEGORY_DELETED', categoryId });
    const after = (await ann.client.ask({ type: 'FETCH_GUILDS' }, 'GUILDS_LIST')).guilds[0];
    expect(after?.roles).toEqual([]);
    expect(after?.categories ?? []).toEqual([]);
    expect(after?.channels?.map((channel) => channel.name).sort()).toEqual(['general', 'lounge', 'plans']);
  });
});

describe('guild settings and membership', () => {
  const newMember: unknown = expect.objectContaining({ role: 'member', roles: [] });

  test('settings, joins and leaves reach every connection of the members and nobody else', async () => {
    const [ann, bob, cy] = await users('ann', 'bob', 'cy');
    const annElsewhere = (await fixture.signIn(ann.name, ann.keys)).client;
    const { guild } = await ann.client.ask({ type: 'CREATE_GUILD', name: 'Hall' }, 'GUILD_CREATED');
    const guildId = guild.id;

    await bob.client.ask({ type: 'JOIN_GUILD', inviteCode: guildId.slice(0, 8) }, 'GUILD_CREATED');
    for (const client of [ann.client, annElsewhere]) {
      const [joined] = (await client.expectFrames({ type: 'MEMBER_JOINED', guildId, member: newMember })) as [
        RelayMessageOf<'MEMBER_JOINED'>,
      ];
      expect(joined.member.username).toBe(bob.name);
    }

    const systemChannelId = firstChannelId(guild);
    const settings = { guildId, name: 'Great Hall', description: 'Mind the step.', systemChannelId };
    ann.client.send({ type: 'UPDATE_GUILD', ...settings });
    for (const client of [ann.client, annElsewhere, bob.client]) await client.expectFrames({ type: 'GUILD_UPDATED', ...settings });
    const notMine = { type: 'UPDATE_GUILD', guildId, name: 'Mine', description: '', systemChannelId: null } as const;
    expect(await cy.client.ask(notMine, 'ERROR')).toEqual(error('Guild not found'));
    expect(await bob.client.ask(notMine, 'ERROR')).toEqual(error('Permission denied'));

    const leave = { type: 'LEAVE_GUILD', guildId } as const;
    expect(await ann.client.ask(leave, 'ERROR')).toEqual(error('The owner cannot leave their own server'));
    bob.client.send(leave);
    await bob.client.expectFrames({ type: 'GUILD_LEFT', guildId });
    for (const client of [ann.client, annElsewhere]) await client.expectFrames({ type: 'MEMBER_LEFT', guildId, userId: bob.id });
    await silent(cy.client);
    expect(await bob.client.ask({ type: 'FETCH_GUILDS' }, 'GUILDS_LIST')).toEqual({ type: 'GUILDS_LIST', guilds: [] });
  });
});

describe('older pages', () => {
  const total = 1200;
  const texts = Array.from({ length: total }, (_, i) => `message ${String(i)}`);

  /** Writes `total` rows numbered by `i` straight into the relay's database. */
  function seed(table: string, columns: string, values: string): void {
    sqlite(
      fixture.db,
      `WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${String(total - 1)}) ` +
        `INSERT INTO ${table} (${columns}) SELECT ${values} FROM n ORDER BY i;`,
    );
  }

  /** Asks for the newest page, then for the page before the oldest message held, until nothing is older. */
  async function walk(client: TestClient, first: RelayRequest & { readonly beforeId?: Id }) {
    const contents: string[] = [];
    const pages: number[] = [];
    for (let request = first; ; ) {
      const reply = await client.ask(request, request.type === 'FETCH_MSGS' ? 'HISTORY' : 'CHANNEL_HISTORY');
      expect(reply.beforeId).toEqual(request.beforeId);
      contents.unshift(...reply.messages.map((message) => message.content));
      pages.push(reply.messages.length);
      const [oldest] = reply.messages;
      if (reply.hasOlder !== true || oldest === undefined) return { contents, pages };
      request = { ...first, beforeId: oldest.id };
    }
  }

  test('a 1,200-message conversation walks back to its first message', async () => {
    const [ann, bob] = await users('ann', 'bob');
    const [annId, bobId] = [String(ann.id), String(bob.id)];
    const [low, high] = [Number(ann.id), Number(bob.id)].sort((a, b) => a - b).map(String);
    seed(
      'direct_messages',
      'sender_id, recipient_id, low_user_id, high_user_id, content, timestamp, encrypted',
      `iif(i % 3 = 0, ${bobId}, ${annId}), iif(i % 3 = 0, ${annId}, ${bobId}), ${String(low)}, ${String(high)}, ` +
        `'message ' || i, 1700000000 + i, 0`,
    );
    const walked = await walk(bob.client, { type: 'FETCH_MSGS', withUser: ann.name });
    expect(walked.pages).toEqual([500, 500, 200]);
    expect(walked.contents).toEqual(texts);
  });

  test('a 1,200-message channel walks back to its first message', async () => {
    const [ann] = await users('ann');
    const { guild } = await ann.client.ask({ type: 'CREATE_GUILD', name: 'Archive' }, 'GUILD_CREATED');
    const channelId = firstChannelId(guild);
    seed('guild_messages', 'channel_id, sender_id, content, timestamp', `${String(channelId)}, ${String(ann.id)}, 'message ' || i, 1700000000 + i`);
    const walked = await walk(ann.client, { type: 'FETCH_CHANNEL_MSGS', channelId });
    expect(walked.pages).toEqual([500, 500, 200]);
    expect(walked.contents).toEqual(texts);
  });
});
