import {
  type DirectEffect,
  type DirectInput,
  type DirectState,
  type DirectUpdate,
  directMessageTypes,
  emptyDirectState,
} from '../direct/conversations/directState';
import { followUps } from '../direct/conversations/followUps';
import { reduceDirect } from '../direct/conversations/reduceDirect';
import { type FriendLists, noFriends } from '../direct/friendLists';
import {
  type FriendsEffect,
  type FriendsInput,
  type FriendsUpdate,
  friendsMessageTypes,
  reduceFriends,
} from '../direct/friends/reduceFriends';
import { senderName } from '../direct/messageEntry';
import { followUps as guildFollowUps } from '../guilds/state/followUps';
import {
  type GuildContext,
  type GuildEffect,
  type GuildInput,
  type GuildOperation,
  type GuildState,
  type GuildUpdate,
  type OutsideChange,
  emptyGuildState,
  guildMessageTypes,
} from '../guilds/state/guildState';
import { reduceGuilds } from '../guilds/state/reduceGuilds';
import { saveRefused } from '../guilds/state/settingsSave';
import { channelPagesRefused } from '../guilds/state/channelPages';
import { olderMessagesRefused } from '../direct/conversations/olderMessages';
import type { StoredKeys } from '../identity/crypto';
import { type RelayFeatures, type RelayMessageOf, typeIn } from '../relay/protocol';

/** Every relay message the signed-in view answers: each domain's, and ERROR. */
export const shellMessageTypes = [...directMessageTypes, ...friendsMessageTypes, ...guildMessageTypes, 'ERROR'] as const;

export type ShellMessage = RelayMessageOf<(typeof shellMessageTypes)[number]>;

/**
 * What the step reads from outside, so that it stays a function of its arguments. The direct
 * conversations read it as it is; the guilds' context adds the sound of the moment.
 */
export interface ShellContext {
  /** The signed-in user. */
  readonly username: string;
  /** The own keys, read afresh each time: keys written during sign-in count from the first frame. */
  readonly readKeys: () => StoredKeys;
  /** Milliseconds since the Unix epoch. */
  readonly nowMs: () => number;
  /** What the relay announced at sign-in: which parts of our extension it speaks. */
  readonly features: RelayFeatures;
}

/**
 * Everything the signed-in view holds, one part per domain; all of it starts afresh with the view,
 * but for the pinned keys, which it finds stored.
 */
export interface ShellState {
  readonly direct: DirectState;
  readonly friends: FriendLists;
  readonly guilds: GuildState;
  /** The tone of incoming messages; on at every start, switched only by the user bar. */
  readonly soundEnabled: boolean;
  /** The desktop main area shows the friends view when no conversation is open. */
  readonly showFriends: boolean;
  readonly addFriendOpen: boolean;
  /** Whose profile panel is open. */
  readonly profileUser: string | null;
}

export const initialShellState: ShellState = {
  direct: emptyDirectState,
  friends: noFriends,
  guilds: emptyGuildState,
  soundEnabled: true,
  showFriends: false,
  addFriendOpen: false,
  profileUser: null,
};

type NavigationInput =
  /** The view's first step, once per socket: the lists it shows are fetched. */
  | { readonly type: 'start' }
  /** The sidebar's "Friends": the friends view, in place of any open conversation. */
  | { readonly type: 'showFriendsView' }
  /** The sidebar's "Home": closes the conversation and keeps the friends flag. */
  | { readonly type: 'goHome' }
  | { readonly type: 'toggleSound' | 'openAddFriend' | 'closeAddFriend' | 'closeProfile' }
  /** Leaves the friends view and opens the conversation with that friend. */
  | { readonly type: 'messageFriend'; readonly name: string }
  /** A message's sender as received; the panel is for its user name, without any "@host". */
  | { readonly type: 'openProfile'; readonly sender: string };

export type ShellInput = ShellMessage | DirectInput | FriendsInput | GuildOperation | NavigationInput;

export type ShellEffect = DirectEffect | FriendsEffect | GuildEffect | { readonly kind: 'alert'; readonly text: string };

export interface ShellUpdate {
  readonly state: ShellState;
  readonly effects: readonly ShellEffect[];
}

// A step that changes nothing keeps the state object, so nothing is drawn again for it.
const withDirect = (state: ShellState, { state: direct, effects }: DirectUpdate): ShellUpdate => ({
  state: direct === state.direct ? state : { ...state, direct },
  effects,
});

const withFriends = (state: ShellState, { state: friends, effects }: FriendsUpdate): ShellUpdate => ({
  state: friends === state.friends ? state : { ...state, friends },
  effects,
});

const CLOSE_CONVERSATION: DirectInput = { type: 'closeConversation' };

/** What a guild step changes beside the guild state (the friends flag, the open conversation). */
function applyOutside(state: ShellState, outside: OutsideChange, context: ShellContext): ShellUpdate {
  const shown = outside.showFriends === false ? { ...state, showFriends: false } : state;
  if (outside.openConversation !== undefined) {
    const input: DirectInput = { type: 'openConversation', name: outside.openConversation };
    return withDirect(shown, reduceDirect(state.direct, input, context));
  }
  if (outside.closeConversation === true) {
    return withDirect(shown, reduceDirect(state.direct, CLOSE_CONVERSATION, context));
  }
  return { state: shown, effects: [] };
}

function withGuilds(state: ShellState, update: GuildUpdate, context: ShellContext): ShellUpdate {
  const next = update.state === state.guilds ? state : { ...state, guilds: update.state };
  if (update.outside === undefined) return { state: next, effects: update.effects };
  const outside = applyOutside(next, update.outside, context);
  return { state: outside.state, effects: [...update.effects, ...outside.effects] };
}

// The sound is the shell's own state, read as it is at the moment of the step.
const guildContext = (state: ShellState, { username, nowMs, features }: ShellContext): GuildContext => ({
  username,
  soundEnabled: state.soundEnabled,
  nowMs,
  features,
});

function stepGuilds(state: ShellState, input: GuildInput, context: ShellContext): ShellUpdate {
  return withGuilds(state, reduceGuilds(state.guilds, input, guildContext(state, context)), context);
}

function stepDirect(state: ShellState, input: DirectInput, context: ShellContext): ShellUpdate {
  return withDirect(state, reduceDirect(state.direct, input, context));
}

const START_FETCHES = ['FETCH_CONVERSATIONS', 'FETCH_FRIENDS', 'FETCH_GUILDS'] as const;

function startEffects(username: string): ShellEffect[] {
  return [
    { kind: 'log', line: ['Fetching conversations for:', username] },
    ...START_FETCHES.map((type): ShellEffect => ({ kind: 'send', request: { type } })),
  ];
}

function reduceShell(state: ShellState, input: ShellInput, context: ShellContext): ShellUpdate {
  if (typeIn(directMessageTypes, input)) return stepDirect(state, input, context);
  if (typeIn(friendsMessageTypes, input)) return withFriends(state, reduceFriends(state.friends, input));
  if (typeIn(guildMessageTypes, input)) return stepGuilds(state, input, context);
  switch (input.type) {
    case 'openConversation':
    case 'chooseConversation':
    case 'closeConversation':
    case 'loadOlderMessages':
    case 'setComposerText':
    case 'sendDirectMessage':
    case 'acceptNewKey':
    case 'markVerified':
    case 'noKeyNoticeShown':
      return stepDirect(state, input, context);
    case 'acceptFriendRequest':
    case 'rejectFriendRequest':
    case 'removeFriend':
      return withFriends(state, reduceFriends(state.friends, input));
    case 'sendFriendRequest':
      // A blank name sends nothing and leaves the dialog open.
      if (input.name.trim() === '') return { state, effects: [] };
      return withFriends({ ...state, addFriendOpen: false }, reduceFriends(state.friends, input));
    case 'ERROR': {
      const guilds = channelPagesRefused(saveRefused(state.guilds));
      const direct = olderMessagesRefused(state.direct);
      const changed = guilds !== state.guilds || direct !== state.direct;
      return { state: changed ? { ...state, guilds, direct } : state, effects: [{ kind: 'alert', text: input.message }] };
    }
    case 'start':
      return { state, effects: startEffects(context.username) };
    // "Home" keeps the friends flag, so the friends view comes back in place of the conversation.
    case 'goHome':
      return stepDirect(state, CLOSE_CONVERSATION, context);
    case 'showFriendsView':
      return stepDirect({ ...state, showFriends: true }, CLOSE_CONVERSATION, context);
    case 'messageFriend':
      return stepDirect({ ...state, showFriends: false }, { type: 'openConversation', name: input.name }, context);
    case 'toggleSound':
      return { state: { ...state, soundEnabled: !state.soundEnabled }, effects: [] };
    case 'openAddFriend':
    case 'closeAddFriend':
      return { state: { ...state, addFriendOpen: input.type === 'openAddFriend' }, effects: [] };
    case 'openProfile':
      return { state: { ...state, profileUser: senderName(input.sender) }, effects: [] };
    case 'closeProfile':
      return { state: { ...state, profileUser: null }, effects: [] };
    // What is left are the guild views' operations.
    default:
      return stepGuilds(state, input, context);
  }
}

/**
 * One step: the domain's own effects, then the fetches the new selection calls for, those of the
 * conversation before those of the guild.
 */
export function stepShell(state: ShellState, input: ShellInput, context: ShellContext): ShellUpdate {
  const update = reduceShell(state, input, context);
  const fetches: ShellEffect[] = [
    ...followUps(state.direct, update.state.direct).map((request): ShellEffect => ({ kind: 'send', request })),
    ...guildFollowUps(state.guilds, update.state.guilds),
  ];
  return fetches.length === 0 ? update : { ...update, effects: [...update.effects, ...fetches] };
}

