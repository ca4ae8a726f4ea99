// Small records and a runner for the guild state's tests, and a dispatch for the guild views'.
import { vi } from 'vitest';
import {
  type Channel,
  type Guild,
  type GuildMessage,
  type Id,
  type Member,
  type RelayFeatures,
  type RelayRequest,
  noFeatures,
} from '../relay/protocol';
import { followUps } from '../guilds/state/followUps';
import {
  type GuildContext,
  type GuildEffect,
  type GuildInput,
  type GuildOperation,
  type GuildState,
  type OutsideChange,
  emptyGuildState,
} from '../guilds/state/guildState';
import { reduceGuilds } from '../guilds/state/reduceGuilds';

export const NOW_MS = 1_700_000_123_789;

/** The signed-in user is ann, with sound on unless a test says otherwise, on a relay of the base protocol. */
export const annContext = (soundEnabled = true, features: RelayFeatures = noFeatures): GuildContext => ({
  username: 'ann',
  soundEnabled,
  nowMs: () => NOW_MS,
  features,
});

export const channel = (id: Id, position = 0, type?: string): Channel =>
  type === undefined ? { id, name: `c${String(id)}`, position } : { id, name: `c${String(id)}`, position, type };

export const guild = (id: string, fields: Partial<Guild> = {}): Guild => ({ id, name: `g-${id}`, ...fields });

type MemberDetails = Partial<Omit<Member, 'user_id' | 'userId'>>;

export const member = (username: string, userId: Id, fields: MemberDetails = {}): Member => ({
  username,
  user_id: userId,
  ...fields,
});

export const message = (id: Id, sender = 'bob', content = `text ${String(id)}`): GuildMessage => ({
  id,
  sender,
  content,
  timestamp: 1_700_000_000,
});

export const stateWith = (fields: Partial<GuildState>): GuildState => ({ ...emptyGuildState, ...fields });

/** Each step's effects, then the fetches its change of selection calls for, as the shell runs them. */
export function run(inputs: readonly GuildInput[], start = emptyGuildState, context = annContext()) {
  let state = start;
  const effects: GuildEffect[] = [];
  const outside: OutsideChange[] = [];
  for (const input of inputs) {
    const update = reduceGuilds(state, input, context);
    effects.push(...update.effects, ...followUps(state, update.state));
    if (update.outside !== undefined) outside.push(update.outside);
    state = update.state;
  }
  return { state, effects, outside };
}

export const requestsOf = (effects: readonly GuildEffect[]): RelayRequest[] =>
  effects.flatMap((effect) => (effect.kind === 'send' ? [effect.request] : []));

/** A dispatch for the views that build their own operations; `sent` holds what the guild step sends for them. */
export function recordingDispatch() {
  const sent: RelayRequest[] = [];
  const dispatch = vi.fn((operation: GuildOperation) => {
    sent.push(...requestsOf(run([operation]).effects));
  });
  return { dispatch, sent };
}
