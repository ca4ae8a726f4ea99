// Who may do what in a guild, over the real socket. Ranks other than owner are given by the
// operator, so they are written into the database while the relay is down.
import { afterAll, beforeAll, expect, test } from 'vitest';
import type { Id, RelayMessageType, RelayRequest } from '../../../client/relay/protocol';
import { RelayFixture, type User } from './relayFixture';
import { sqlite } from './relayProcess';
import type { TestClient } from './testClient';

type Rank = 'owner' | 'admin' | 'moderator' | 'member' | 'non-member';
type Outcome = 'allowed' | 'ERROR';
const ranks: readonly Rank[] = ['owner', 'admin', 'moderator', 'member', 'non-member'];

interface Scene {
  readonly guildId: string;
  readonly channelId: Id;
  readonly member: User;
  /** A new role, made by the owner for this case alone. */
  readonly freshRole: () => Promise<Id>;
  /** A new role the plain member holds. */
  readonly heldRole: () => Promise<Id>;
}

interface Action {
  readonly request: (scene: Scene) => RelayRequest | Promise<RelayRequest>;
  /** The frame that proves the action happened, and who receives it. */
  readonly proof: RelayMessageType;
  readonly to: 'actor' | 'watcher';
}

const actions = {
  'read history': {
    request: ({ channelId }) => ({ type: 'FETCH_CHANNEL_MSGS', channelId }),
    proof: 'CHANNEL_HISTORY',
    to: 'actor',
  },
  post: {
    request: ({ channelId }) => ({ type: 'SEND_GUILD_MSG', channelId, content: 'hello' }),
    proof: 'NEW_GUILD_MSG',
    to: 'watcher',
  },
  'change settings': {
    request: ({ guildId, channelId }) => ({
      type: 'UPDATE_GUILD',
      guildId,
      name: 'Ranks',
      description: 'Who may do what',
      systemChannelId: channelId,
    }),
    proof: 'GUILD_UPDATED',
    to: 'watcher',
  },
  'create channel': {
    request: ({ guildId }) => ({ type: 'CREATE_CHANNEL', guildId, name: 'new', categoryId: 'text-channels', channelType: 'text' }),
    proof: 'CHANNEL_CREATED',
    to: 'watcher',
  },
  'create category': {
    request: ({ guildId }) => ({ type: 'CREATE_CATEGORY', guildId, name: 'New' }),
    proof: 'CATEGORY_CREATED',
    to: 'watcher',
  },
  'create role': {
    request: ({ guildId }) => ({ type: 'CREATE_ROLE', guildId, name: 'New' }),
    proof: 'ROLE_CREATED',
    to: 'watcher',
  },
  'update role': {
    request: async ({ guildId, freshRole }) => ({
      type: 'UPDATE_ROLE',
      guildId,
      roleId: await freshRole(),
      name: 'Renamed',
      color: '#123456',
      hoist: 1,
      position: 3,
    }),
    proof: 'ROLE_UPDATED',
    to: 'watcher',
  },
  'delete role': {
    request: async ({ guildId, freshRole }) => ({ type: 'DELETE_ROLE', guildId, roleId: await freshRole() }),
    proof: 'ROLE_DELETED',
    to: 'watcher',
  },
  'give role': {
    request: async ({ guildId, member, freshRole }) => ({
      type: 'ADD_MEMBER_ROLE',
      guildId,
      targetUserId: member.id,
      roleId: await freshRole(),
    }),
    proof: 'MEMBER_ROLE_ADDED',
    to: 'watcher',
  },
  'take role': {
    request: async ({ guildId, member, heldRole }) => ({
      type: 'REMOVE_MEMBER_ROLE',
      guildId,
      targetUserId: member.id,
      roleId: await heldRole(),
    }),
    proof: 'MEMBER_ROLE_REMOVED',
    to: 'watcher',
  },
  'fetch members': {
    request: ({ guildId }) => ({ type: 'FETCH_GUILD_MEMBERS', guildId }),
    proof: 'GUILD_MEMBERS',
    to: 'actor',
  },
} satisfies Record<string, Action>;

type ActionName = keyof typeof actions;

const anyText: unknown = expect.any(String);
const A = 'allowed';
const E = 'ERROR';
const row = (owner: Outcome, admin: Outcome, moderator: Outcome, member: Outcome, nonMember: Outcome) =>
  ({ owner, admin, moderator, member, 'non-member': nonMember }) satisfies Record<Rank, Outcome>;
const matrix: Readonly<Record<ActionName, Record<Rank, Outcome>>> = {
  //                 owner admin moderator member non-member
  'read history':    row(A, A, A, A, E),
  post:              row(A, A, A, A, E),
  'change settings': row(A, A, E, E, E),
  'create channel':  row(A, A, E, E, E),
  'create category': row(A, A, E, E, E),
  'create role':     row(A, A, E, E, E),
  'update role':     row(A, A, E, E, E),
  'delete role':     row(A, A, E, E, E),
  'give role':       row(A, A, A, E, E),
  'take role':       row(A, A, A, E, E),
  'fetch members':   row(A, A, A, A, E),
};

let fixture: RelayFixture;
let scene: Scene;
let actors: Record<Rank, User>;
// The owner's second connection: it hears every guild event, including those the actor sends.
let watcher: TestClient;

/** Lets the events of a step arrive everywhere, then forgets them. */
async function everyoneQuiet(): Promise<void> {
  await Promise.all([watcher, ...Object.values(actors).map((user) => user.client)].map((client) => client.settle()));
}

beforeAll(async () => {
  fixture = await RelayFixture.start();
  const signedUp = {} as Record<Rank, User>;
  for (const rank of ranks) signedUp[rank] = await fixture.signUp(rank.replace('-', ''));
  const { guild } = await signedUp.owner.client.ask({ type: 'CREATE_GUILD', name: 'Ranks' }, 'GUILD_CREATED');
  for (const rank of ['admin', 'moderator', 'member'] as const) {
    await signedUp[rank].client.ask({ type: 'JOIN_GUILD', inviteCode: guild.id.slice(0, 8) }, 'GUILD_CREATED');
  }

  await fixture.restart();
  for (const rank of ['admin', 'moderator'] as const) {
    sqlite(fixture.db, `UPDATE guild_members SET rank = '${rank}' WHERE user_id = ${String(signedUp[rank].id)}`);
  }
  await fixture.restart();

  actors = {} as Record<Rank, User>;
  for (const rank of ranks) actors[rank] = await fixture.signIn(signedUp[rank].name, signedUp[rank].keys);
  watcher = (await fixture.signIn(actors.owner.name, actors.owner.keys)).client;
  const owner = actors.owner.client;
  const [general] = guild.channels ?? [];
  if (general === undefined) throw new Error('the guild has no channel');
  const freshRole = async () => {
    const { role } = await owner.ask({ type: 'CREATE_ROLE', guildId: guild.id, name: 'Case' }, 'ROLE_CREATED');
    await everyoneQuiet();
    return role.id;
  };
  scene = {
    guildId: guild.id,
    channelId: general.id,
    member: actors.member,
    freshRole,
    heldRole: async () => {
      const roleId = await freshRole();
      await owner.ask({ type: 'ADD_MEMBER_ROLE', guildId: guild.id, targetUserId: actors.member.id, roleId }, 'MEMBER_ROLE_ADDED');
      await everyoneQuiet();
      return roleId;
    },
  };

  const members = (await owner.ask({ type: 'FETCH_GUILD_MEMBERS', guildId: guild.id }, 'GUILD_MEMBERS')).members;
  expect(members.map((member) => [member.username, member.role])).toEqual(
    (['owner', 'admin', 'moderator', 'member'] as const).map((rank) => [actors[rank].name, rank]),
  );
});

afterAll(async () => {
  await fixture.stop();
});

const cases = (Object.keys(matrix) as ActionName[]).flatMap((action) =>
  ranks.map((rank) => ({ action, rank, outcome: matrix[action][rank] })),
);

test.each(cases)('$rank: $action → $outcome', async ({ action, rank, outcome }) => {
  const { request, proof, to }: Action = actions[action];
  const actor = actors[rank].client;
  actor.send(await request(scene));
  if (outcome === 'ERROR') {
    await actor.expectFrames({ type: 'ERROR', message: anyText });
    await watcher.expectNothing();
  } else {
    await (to === 'actor' ? actor : watcher).next(proof);
    // Nobody is told anything went wrong.
    for (const frame of [...actor.drain(), ...watcher.drain()]) expect(frame.type).not.toBe('ERROR');
  }
  await everyoneQuiet();
});
