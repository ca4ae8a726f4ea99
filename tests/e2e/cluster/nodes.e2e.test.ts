// Two and three relay nodes behind HAProxy: users held by different nodes write to each other,
// befriend each other and see each other come and go; guild events reach every member on every
// node once, and messages sent at once from every node reach every reader in the history's order.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { RelayMessageOf } from '../../../client/relay/protocol';
import type { User } from '../relay/relayFixture';
import { type TestClient, base64Bytes } from '../relay/testClient';
import { Cluster } from './clusterFixture';

type GuildMessage = RelayMessageOf<'NEW_GUILD_MSG'>['message'];

describe.each([2, 3])('%i nodes', (size) => {
  let cluster: Cluster;
  let serial = 0;
  const unique = (name: string) => `${name}${String((serial += 1))}`;
  /** One user per node, in node order; one at a time, as placing one drains the other nodes. */
  async function onEveryNode(name: string): Promise<User[]> {
    const users = [];
    for (const [index] of cluster.nodes.entries()) users.push(await cluster.signUp(unique(`${name}${String(index)}x`), index));
    return users;
  }

  beforeAll(async () => {
    cluster = await Cluster.start(size);
  });

  afterAll(async () => {
    await cluster.stop();
  });

  test('friend requests, sealed direct messages and presence cross nodes', async () => {
    const ann = await cluster.signUp(unique('ann'), 0);
    const bob = await cluster.signUp(unique('bob'), size - 1);
    const bobElsewhere = await cluster.signIn(bob, 0);
    ann.client.send({ type: 'SEND_FRIEND_REQUEST', recipient: bob.name });
    const request = await bob.client.next('FRIEND_REQUEST_RECEIVED');
    expect(request.sender).toBe(ann.name);
    await bobElsewhere.expectFrames(request);
    bob.client.send({ type: 'ACCEPT_FRIEND_REQUEST', requestId: request.id });
    for (const client of [ann.client, bob.client, bobElsewhere]) await client.expectFrames({ type: 'FRIEND_ADDED' });

    const seal = { nonce: base64Bytes(24), senderPublicKey: ann.keys.publicKey, recipientPublicKey: bob.keys.publicKey };
    const content = base64Bytes(40);
    ann.client.send({ type: 'SEND_MSG', recipient: bob.name, content, seal });
    const [pushed] = (await bob.client.expectFrames(
      expect.objectContaining({ type: 'NEW_MSG', sender: ann.name, content, encrypted: true, nonce: seal.nonce }),
    )) as [RelayMessageOf<'NEW_MSG'>];
    await bobElsewhere.expectFrames(pushed);
    await ann.client.expectNothing();
    const history = await ann.client.ask({ type: 'FETCH_MSGS', withUser: bob.name }, 'HISTORY');
    expect(history.messages).toEqual([
      expect.objectContaining({ id: pushed.id, content, recipient: bob.name, recipientPublicKey: bob.keys.publicKey }),
    ]);

    // Online while any node holds a connection: the last one closing, on either node, is what counts.
    await bob.client.close();
    await ann.client.expectNothing();
    await bobElsewhere.close();
    await ann.client.expectFrames({ type: 'FRIEND_OFFLINE', username: bob.name });
    await cluster.signIn(bob, size - 1);
    await ann.client.expectFrames({ type: 'FRIEND_ONLINE', username: bob.name });
  });

  test('a session token issued by one node resumes the session on every other', async () => {
    const ann = await cluster.signUp(unique('ann'), 0);
    for (let index = 1; index < size; index += 1) {
      const client = await cluster.connectTo(index);
      expect(await client.ask({ type: 'RESUME_SESSION', sessionToken: ann.sessionToken }, 'SESSION_RESUMED')).toMatchObject({
        userId: ann.id,
        username: ann.name,
      });
      await cluster.expectSignIns(ann.name, index, 1);
    }
  });

  test('role and channel events reach every member on every node once', async () => {
    const [owner, ...members] = await onEveryNode('member');
    if (owner === undefined) throw new Error('no owner');
    const outsider = await cluster.signUp(unique('outsider'), size - 1);
    const { guild } = await owner.client.ask({ type: 'CREATE_GUILD', name: 'Hall' }, 'GUILD_CREATED');
    const guildId = guild.id;
    const everyone = await joinAll(guildId, owner, members);
    const role = await change(everyone, outsider, owner, { type: 'CREATE_ROLE', guildId, name: 'Crew' }, 'ROLE_CREATED');
    await change(everyone, outsider, owner, { type: 'ADD_MEMBER_ROLE', guildId, targetUserId: members[0]?.id ?? '', roleId: role.role.id }, 'MEMBER_ROLE_ADDED');
    await change(
      everyone,
      outsider,
      owner,
      { type: 'CREATE_CHANNEL', guildId, name: 'plans', categoryId: 'text-channels', channelType: 'text' },
      'CHANNEL_CREATED',
    );
    await change(everyone, outsider, owner, { type: 'DELETE_ROLE', guildId, roleId: role.role.id }, 'ROLE_DELETED');
  });

  test('guild messages sent at once on every node reach every reader in the history order', async () => {
    const senders = await onEveryNode('sender');
    const readers = await onEveryNode('reader');
    const [owner] = senders;
    if (owner === undefined) throw new Error('no owner');
    const { guild } = await owner.client.ask({ type: 'CREATE_GUILD', name: 'Square' }, 'GUILD_CREATED');
    await joinAll(guild.id, owner, [...senders.slice(1), ...readers]);
    const channelId = guild.channels?.[0]?.id ?? '';

    const perSender = 15;
    for (let round = 0; round < perSender; round += 1) {
      for (const sender of senders) sender.client.send({ type: 'SEND_GUILD_MSG', channelId, content: `${sender.name} ${String(round)}` });
    }
    const total = perSender * senders.length;
    const seen = await Promise.all(readers.map((reader) => guildMessages(reader.client, total)));
    const history = await readers[0]?.client.ask({ type: 'FETCH_CHANNEL_MSGS', channelId }, 'CHANNEL_HISTORY');
    expect(history?.messages).toHaveLength(total);
    for (const sequence of seen) expect(sequence).toEqual(history?.messages);
    // A sender's own connection is not sent its messages, and sees the others' in the same order.
    for (const sender of senders) {
      const others = history?.messages.filter((message) => message.sender !== sender.name) ?? [];
      expect(await guildMessages(sender.client, others.length)).toEqual(others);
    }
  });
});

/** `joiners` join the owner's guild one by one, each join seen by every member before the next. */
async function joinAll(guildId: string, owner: User, joiners: readonly User[]): Promise<User[]> {
  const members = [owner];
  for (const joiner of joiners) {
    await joiner.client.ask({ type: 'JOIN_GUILD', inviteCode: guildId.slice(0, 8) }, 'GUILD_CREATED');
    for (const member of members) {
      expect((await member.client.next('MEMBER_JOINED')).member.username).toBe(joiner.name);
    }
    members.push(joiner);
  }
  return members;
}

/**
 * `actor` makes a change; every connection of the members sees its event exactly once (and nothing
 * else), the outsider none.
 */
async function change<T extends 'ROLE_CREATED' | 'MEMBER_ROLE_ADDED' | 'CHANNEL_CREATED' | 'ROLE_DELETED'>(
  members: readonly User[],
  outsider: User,
  actor: User,
  request: Parameters<TestClient['send']>[0],
  type: T,
): Promise<RelayMessageOf<T>> {
  actor.client.send(request);
  const [event] = (await actor.client.expectFrames(expect.objectContaining({ type }))) as [RelayMessageOf<T>];
  for (const member of members) if (member !== actor) await member.client.expectFrames(event);
  await outsider.client.expectNothing();
  return event;
}

/** The next `count` frames, which must all be channel messages, then nothing more. */
async function guildMessages(client: TestClient, count: number): Promise<GuildMessage[]> {
  const frames = [];
  for (let index = 0; index < count; index += 1) frames.push(await client.next('NEW_GUILD_MSG'));
  await client.expectNothing();
  return frames.map((frame) => frame.message);
}
