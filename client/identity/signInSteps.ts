import { type RelayFeatures, type RelayMessageOf, type RelayRequest, noFeatures, readFeatures } from '../relay/protocol';
import {
  type AuthSubmission,
  type UnwrapStep,
  derivedKeyOpener,
  passwordOpener,
  unwrapStep,
} from './authSubmission';
import { type AccountKeys, type AccountParams, type KeyPair, derivePublicKey, sealSecretKey } from './crypto';
import type { RememberedLogin } from './rememberedLogin';

/** How long a relay has to answer "GET_ACCOUNT_PARAMS" before it counts as speaking only the base protocol. */
export const PARAMS_WAIT_MS = 3000;

/**
 * How long a resumed session waits for "SESSION_RESUMED"; a relay of ours from before that answer
 * resumes silently, so its silence counts as a yes.
 */
export const RESUME_WAIT_MS = 3000;

/** The sign-in replies, which the root answers whether or not somebody is signed in. */
export const signInMessageTypes = [
  'ACCOUNT_PARAMS',
  'ACCOUNT_UPGRADED',
  'LOGIN_SUCCESS',
  'SESSION_RESUMED',
  'REGISTER_SUCCESS',
  'ERROR',
] as const;

export type SignInReply = RelayMessageOf<(typeof signInMessageTypes)[number]>;

/**
 * A login or registration in flight. Each has its own number: a timer or a derivation that
 * reports for another one is stale.
 */
export type Attempt = { readonly id: number } & (
  /**
   * "GET_ACCOUNT_PARAMS" sent; its answer decides the protocol. `protectedBefore`: the account has
   * signed in with derived keys on this device, so its password is never sent for it again.
   */
  | { readonly phase: 'probing'; readonly submission: AuthSubmission; readonly protectedBefore: boolean }
  /** The password's keys are being derived; nothing is sent until they are there. */
  | { readonly phase: 'deriving'; readonly submission: AuthSubmission }
  | {
      readonly phase: 'loggingIn';
      readonly unwrap: UnwrapStep;
      /** Whether the relay received the password for this sign-in. */
      readonly readsKey: boolean;
      /** For a version-1 account: the password that proves the upgrade once the key has opened. */
      readonly upgradeWith: string | null;
      /** What a typed login remembers once it has signed in; a mistyped one is never remembered. */
      readonly remember: RememberedLogin | null;
    }
  | { readonly phase: 'registering' }
  /** "RESUME_SESSION" sent on a new socket; the signed-in view waits for the answer. */
  | { readonly phase: 'resuming' }
  /** Signed in to a version-1 account: its key is wrapped anew under derived keys, then "UPGRADE_ACCOUNT". */
  | { readonly phase: 'upgrading'; readonly password: string; readonly keys: KeyPair; readonly sent: boolean }
);

/** The root's sign-in state; it lives as long as the interface does. */
export interface SignInState {
  /** The signed-in user's name, from the relay's reply. */
  readonly user: string | null;
  /** Signs a reconnected socket in as `user` again; never stored. */
  readonly sessionToken: string | null;
  /** Whether the relay could open the signed-in user's secret key: it received the password. */
  readonly relayReadsKey: boolean;
  /** What the relay announced when it signed the user in or resumed the session. */
  readonly features: RelayFeatures;
  /** The socket whose opening was handled last: a newer one's session is not settled until it is. */
  readonly socket: number;
  readonly attempt: Attempt | null;
  readonly attempts: number;
}

export const signedOut: SignInState = {
  user: null,
  sessionToken: null,
  relayReadsKey: false,
  features: noFeatures,
  socket: 0,
  attempt: null,
  attempts: 0,
};

export type SignInInput =
  | { readonly kind: 'submit'; readonly submission: AuthSubmission; readonly protectedBefore: boolean }
  | { readonly kind: 'reply'; readonly message: SignInReply }
  | { readonly kind: 'paramsOverdue'; readonly attempt: number }
  | { readonly kind: 'derived'; readonly attempt: number; readonly keys: AccountKeys; readonly params: AccountParams }
  | { readonly kind: 'derivationFailed'; readonly attempt: number }
  /** The socket closed, or a request could not be written: whatever was in flight is dropped. */
  | { readonly kind: 'interrupted' }
  /** A socket opened; signed in, the session is asked back on it. */
  | { readonly kind: 'opened'; readonly socket: number }
  | { readonly kind: 'resumeOverdue'; readonly attempt: number };

export type SignInEffect =
  | { readonly kind: 'send'; readonly request: RelayRequest }
  | { readonly kind: 'alert'; readonly text: string }
  | { readonly kind: 'storeKeys'; readonly publicKey: string | null; readonly secretKey: string }
  /** The account signs in with derived keys from now on; remembered on this device. */
  | { readonly kind: 'rememberProtected'; readonly username: string }
  /** Sign in with this login by itself at the next start. */
  | { readonly kind: 'rememberLogin'; readonly login: RememberedLogin }
  /** Report "paramsOverdue" for the attempt after PARAMS_WAIT_MS. */
  | { readonly kind: 'awaitParams'; readonly attempt: number }
  /** Report "resumeOverdue" for the attempt after RESUME_WAIT_MS. */
  | { readonly kind: 'awaitResume'; readonly attempt: number }
  /** The relay refused to resume the session: sign in again with the remembered login, or say so. */
  | { readonly kind: 'sessionEnded' }
  /** Derive the password's keys under `params`, or under fresh ones when null, and report "derived". */
  | {
      readonly kind: 'derive';
      readonly attempt: number;
      readonly password: string;
      readonly params: AccountParams | null;
    };

export interface SignInUpdate {
  readonly state: SignInState;
  readonly effects: readonly SignInEffect[];
}

/** Whether the login form should show that it is busy signing in. */
export function isSigningIn(state: SignInState): boolean {
  const phase = state.attempt?.phase;
  return phase !== undefined && phase !== 'upgrading' && phase !== 'resuming';
}

/**
 * Whether somebody is signed in but the session on socket `socket` is not settled: its opening is
 * not handled yet, or the relay has not taken the session back. Nothing else is asked meanwhile.
 */
export function isResuming(state: SignInState, socket: number): boolean {
  return state.user !== null && (state.socket !== socket || state.attempt?.phase === 'resuming');
}

export function stepSignIn(state: SignInState, input: SignInInput): SignInUpdate {
  const attempt = state.attempt;
  switch (input.kind) {
    case 'submit': {
      const id = state.attempts + 1;
      const { submission, protectedBefore } = input;
      const { username } = submission;
      return {
        state: { ...state, attempts: id, attempt: { id, phase: 'probing', submission, protectedBefore } },
        effects: [{ kind: 'send', request: { type: 'GET_ACCOUNT_PARAMS', username } }, { kind: 'awaitParams', attempt: id }],
      };
    }
    case 'paramsOverdue':
      return attempt?.phase === 'probing' && attempt.id === input.attempt
        ? baseProtocol(state, attempt)
        : unchanged(state);
    case 'derived':
      return attempt?.id === input.attempt ? derived(state, attempt, input.keys, input.params) : unchanged(state);
    case 'derivationFailed':
      if (attempt?.id !== input.attempt) return unchanged(state);
      // A version-1 account that cannot be upgraded here stays signed in as it is.
      if (attempt.phase === 'upgrading') return unchanged({ ...state, attempt: null });
      return {
        state: { ...state, attempt: null },
        effects: [{ kind: 'alert', text: 'Error: This device could not derive the keys from your password' }],
      };
    case 'interrupted':
      return unchanged({ ...state, attempt: null });
    case 'opened': {
      const opened = { ...state, socket: input.socket };
      // Without a token the relay signs nobody in again; the view asks as it always did.
      if (state.user === null || state.sessionToken === null) return unchanged(opened);
      const id = state.attempts + 1;
      const { sessionToken } = state;
      return {
        state: { ...opened, attempts: id, attempt: { id, phase: 'resuming' } },
        effects: [
          { kind: 'send', request: { type: 'RESUME_SESSION', sessionToken } },
          { kind: 'awaitResume', attempt: id },
        ],
      };
    }
    case 'resumeOverdue':
      return attempt?.phase === 'resuming' && attempt.id === input.attempt
        ? unchanged({ ...state, attempt: null })
        : unchanged(state);
    case 'reply':
      return replied(state, input.message);
  }
}

function replied(state: SignInState, message: SignInReply): SignInUpdate {
  const attempt = state.attempt;
  switch (message.type) {
    case 'ACCOUNT_PARAMS':
      if (attempt?.phase !== 'probing' || message.username !== attempt.submission.username) return unchanged(state);
      return paramsKnown(state, attempt, message);
    case 'ACCOUNT_UPGRADED': {
      if (attempt?.phase !== 'upgrading' || !attempt.sent) return unchanged(state);
      const upgraded = { ...state, attempt: null, relayReadsKey: false };
      return state.user === null
        ? unchanged(upgraded)
        : { state: upgraded, effects: [{ kind: 'rememberProtected', username: state.user }] };
    }
    case 'LOGIN_SUCCESS':
      return loginSucceeded(state, message);
    case 'SESSION_RESUMED':
      if (state.user === null) return unchanged(state);
      return unchanged({
        ...state,
        user: message.username,
        features: readFeatures(message.features),
        attempt: attempt?.phase === 'resuming' ? null : attempt,
      });
    case 'REGISTER_SUCCESS':
      return {
        state: attempt?.phase === 'registering' ? { ...state, attempt: null } : state,
        effects: [{ kind: 'alert', text: 'Registration successful! Please login.' }],
      };
    case 'ERROR':
      // A relay that does not know the request speaks only the base protocol; the user hears nothing of it.
      if (attempt?.phase === 'probing') return baseProtocol(state, attempt);
      // Nothing else is asked on a socket until its session is resumed: this is the refusal.
      if (attempt?.phase === 'resuming') {
        const { attempts, socket } = state;
        return { state: { ...signedOut, attempts, socket }, effects: [{ kind: 'sessionEnded' }] };
      }
      return {
        state: attempt === null || settlesOnError(attempt) ? { ...state, attempt: null } : state,
        effects: [{ kind: 'alert', text: `Error: ${message.message}` }],
      };
  }
}

// An ERROR answers the request in flight; while deriving, none of this attempt's is.
function settlesOnError(attempt: Attempt): boolean {
  return attempt.phase === 'loggingIn' || attempt.phase === 'registering' || (attempt.phase === 'upgrading' && attempt.sent);
}

type Probing = Extract<Attempt, { phase: 'probing' }>;

function paramsKnown(state: SignInState, probing: Probing, params: RelayMessageOf<'ACCOUNT_PARAMS'>): SignInUpdate {
  const { id, submission } = probing;
  const { password } = submission;
  if (submission.isRegister || params.version === 2) {
    // A registration never derives under the relay's salt: for a free name that is a decoy.
    const derivation = submission.isRegister ? null : params.version === 2 ? params : null;
    return {
      state: { ...state, attempt: { id, phase: 'deriving', submission } },
      effects: [{ kind: 'derive', attempt: id, password, params: derivation }],
    };
  }
  // Signed in the old way once more, then upgraded.
  if (probing.protectedBefore) return downgradeRefused(state);
  return passwordLogin(state, id, submission, password);
}

/** The base protocol's sign-in, exactly as before the probe. */
function baseProtocol(state: SignInState, probing: Probing): SignInUpdate {
  const { id, submission } = probing;
  if (!submission.isRegister) {
    return probing.protectedBefore ? downgradeRefused(state) : passwordLogin(state, id, submission, null);
  }
  const { username, password, publicKey, encryptedKey, keyNonce } = submission;
  return {
    state: { ...state, attempt: { id, phase: 'registering' } },
    effects: [
      {
        kind: 'send',
        request: { type: 'REGISTER', username, password, publicKey, encryptedPrivateKey: encryptedKey, keyNonce },
      },
    ],
  };
}

// A relay that stops offering derived keys for an account that has them wants its password, which
// would open its secret key: the sign-in stops there.
function downgradeRefused(state: SignInState): SignInUpdate {
  return {
    state: { ...state, attempt: null },
    effects: [
      {
        kind: 'alert',
        text: 'This relay did not offer protected sign-in, which this account uses, so your password was not sent.',
      },
    ],
  };
}

function passwordLogin(
  state: SignInState,
  id: number,
  submission: Extract<AuthSubmission, { isRegister: false }>,
  upgradeWith: string | null,
): SignInUpdate {
  const { username, password, report } = submission;
  const unwrap = unwrapStep(passwordOpener(username, password), report);
  const remember = rememberOf(submission);
  return {
    state: { ...state, attempt: { id, phase: 'loggingIn', unwrap, readsKey: true, upgradeWith, remember } },
    effects: [{ kind: 'send', request: { type: 'LOGIN', username, password } }],
  };
}

const rememberOf = ({ remember, username, password }: Extract<AuthSubmission, { isRegister: false }>) =>
  remember ? { username, password } : null;

function derived(state: SignInState, attempt: Attempt, keys: AccountKeys, params: AccountParams): SignInUpdate {
  const { id } = attempt;
  const { salt, opsLimit, memLimit } = params;
  if (attempt.phase === 'upgrading') {
    const sealed = sealSecretKey(attempt.keys.secretKey, attempt.keys.publicKey, keys.wrapKey);
    const { password } = attempt;
    return {
      state: { ...state, attempt: { ...attempt, sent: true } },
      effects: [
        {
          kind: 'send',
          request: { type: 'UPGRADE_ACCOUNT', password, authKey: keys.authKey, salt, opsLimit, memLimit, ...sealed },
        },
      ],
    };
  }
  if (attempt.phase !== 'deriving') return unchanged(state);
  const { submission } = attempt;
  const { username } = submission;
  if (submission.isRegister) {
    const sealed = sealSecretKey(submission.secretKey, submission.publicKey, keys.wrapKey);
    const { publicKey } = submission;
    const { authKey } = keys;
    const request: RelayRequest = { type: 'REGISTER_V2', username, authKey, salt, opsLimit, memLimit, publicKey, ...sealed };
    return { state: { ...state, attempt: { id, phase: 'registering' } }, effects: [{ kind: 'send', request }] };
  }
  const unwrap = unwrapStep(derivedKeyOpener(keys.wrapKey, submission.knownPublicKey), submission.report);
  const remember = rememberOf(submission);
  return {
    state: { ...state, attempt: { id, phase: 'loggingIn', unwrap, readsKey: false, upgradeWith: null, remember } },
    effects: [{ kind: 'send', request: { type: 'LOGIN_V2', username, authKey: keys.authKey } }],
  };
}

/**
 * A login's key recovery runs here, with the effects of its own (its console line and alert). A
 * reply that answers no login of this interface (a resumed session) signs in with the keys as they are.
 */
function loginSucceeded(state: SignInState, reply: RelayMessageOf<'LOGIN_SUCCESS'>): SignInUpdate {
  const signedIn: SignInState = {
    ...state,
    user: reply.username,
    sessionToken: reply.sessionToken === undefined || reply.sessionToken === '' ? null : reply.sessionToken,
    features: readFeatures(reply.features),
  };
  const attempt = state.attempt;
  // Whatever sign-in was under way is moot now; an upgrade goes on.
  if (attempt?.phase === 'upgrading') return unchanged(signedIn);
  if (attempt?.phase !== 'loggingIn') return unchanged({ ...signedIn, attempt: null });

  const settled: SignInState = { ...signedIn, attempt: null, relayReadsKey: attempt.readsKey };
  const remembered: SignInEffect[] = attempt.remember === null ? [] : [{ kind: 'rememberLogin', login: attempt.remember }];
  const secretKey = attempt.unwrap(reply);
  if (secretKey !== null) {
    const publicKey = reply.publicKey ?? publicKeyOf(secretKey);
    const effects: SignInEffect[] = [{ kind: 'storeKeys', publicKey, secretKey }, ...remembered];
    if (!attempt.readsKey) effects.push({ kind: 'rememberProtected', username: reply.username });
    if (attempt.upgradeWith === null || publicKey === null) return { state: settled, effects };
    const password = attempt.upgradeWith;
    const upgrading: Attempt = { id: attempt.id, phase: 'upgrading', password, keys: { publicKey, secretKey }, sent: false };
    return {
      state: { ...settled, attempt: upgrading },
      effects: [...effects, { kind: 'derive', attempt: attempt.id, password, params: null }],
    };
  }
  // No wrapped key to recover: the keys already on this machine are used as they are.
  if (!reply.encryptedPrivateKey) return { state: settled, effects: remembered };
  // The wrapped key did not open: without it nothing could be read, so nobody is signed in.
  return unchanged({ ...state, attempt: null });
}

function unchanged(state: SignInState): SignInUpdate {
  return { state, effects: [] };
}

// A reply without the public key still has its secret half, from which the public key follows.
function publicKeyOf(secretKey: string): string | null {
  try {
    return derivePublicKey(secretKey);
  } catch {
    return null;
  }
}
