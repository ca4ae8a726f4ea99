import type { RelayMessageOf } from '../relay/protocol';
import type { UnwrapStep } from './authSubmission';
import { derivePublicKey } from './crypto';

/** The sign-in replies, which the root answers whether or not somebody is signed in. */
export const signInMessageTypes = ['LOGIN_SUCCESS', 'REGISTER_SUCCESS', 'ERROR'] as const;

export type SignInReply = RelayMessageOf<(typeof signInMessageTypes)[number]>;

/** The root's sign-in state; it lives as long as the interface does. */
export interface SignInState {
  /** The signed-in user's name, from the relay's reply. */
  readonly user: string | null;
  /** The key recovery of the last login sent, until a reply settles it. */
  readonly pendingUnwrap: UnwrapStep | null;
  /** Signs a reconnected socket in as `user` again; never stored. */
  readonly sessionToken: string | null;
}

export const signedOut: SignInState = { user: null, pendingUnwrap: null, sessionToken: null };

export type SignInEffect =
  | { readonly kind: 'alert'; readonly text: string }
  | { readonly kind: 'storeKeys'; readonly publicKey: string | null; readonly secretKey: string };

export interface SignInUpdate {
  readonly state: SignInState;
  readonly effects: readonly SignInEffect[];
}

/**
 * What a sign-in reply does to the state. A login's recovery step runs here, with the effects of
 * its own (its console line and alert).
 */
export function handleSignInReply(state: SignInState, message: SignInReply): SignInUpdate {
  switch (message.type) {
    case 'LOGIN_SUCCESS':
      return loginSucceeded(state, message);
    case 'REGISTER_SUCCESS':
      return { state, effects: [{ kind: 'alert', text: 'Registration successful! Please login.' }] };
    case 'ERROR':
      return {
        state: { ...state, pendingUnwrap: null },
        effects: [{ kind: 'alert', text: `Error: ${message.message}` }],
      };
  }
}

function loginSucceeded(state: SignInState, reply: RelayMessageOf<'LOGIN_SUCCESS'>): SignInUpdate {
  const signedIn: SignInState = {
    user: reply.username,
    pendingUnwrap: null,
    sessionToken: reply.sessionToken === undefined || reply.sessionToken === '' ? null : reply.sessionToken,
  };
  if (state.pendingUnwrap === null) return { state: signedIn, effects: [] };

  const secretKey = state.pendingUnwrap(reply.encryptedPrivateKey, reply.keyNonce);
  if (secretKey !== null) {
    return {
      state: signedIn,
      effects: [{ kind: 'storeKeys', publicKey: reply.publicKey ?? publicKeyOf(secretKey), secretKey }],
    };
  }
  // No wrapped key to recover: the keys already on this machine are used as they are.
  if (!reply.encryptedPrivateKey) return { state: signedIn, effects: [] };
  // The wrapped key did not open: without it nothing could be read, so nobody is signed in.
  return { state: { ...state, pendingUnwrap: null }, effects: [] };
}

// A reply without the public key still has its secret half, from which the public key follows.
function publicKeyOf(secretKey: string): string | null {
  try {
    return derivePublicKey(secretKey);
  } catch {
    return null;
  }
}
