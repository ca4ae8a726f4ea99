import { useEffect, useEffectEvent, useLayoutEffect, useRef, useState } from 'react';
import { type Clock, systemClock } from '../platform/clock';
import { showAlert } from '../platform/dialogs';
import type { PlainEntryName } from '../platform/keyValueStore';
import { reloadInterface } from '../platform/reload';
import type { RelayFeatures } from '../relay/protocol';
import type { LinkStatus, RelayLink } from '../relay/relayLink';
import { useRelayListener } from '../relay/useRelayListener';
import type { AuthSubmission, RecoveryReport } from './authSubmission';
import type { KeyStores } from './crypto';
import { deriveInBackground } from './crypto/backgroundDerivation';
import { finishForgettingLogin, forgetLogin, rememberLogin, rememberedLogin } from './rememberedLogin';
import {
  PARAMS_WAIT_MS,
  RESUME_WAIT_MS,
  type SignInEffect,
  type SignInInput,
  type SignInReply,
  type SignInState,
  isResuming,
  isSigningIn,
  signInMessageTypes,
  signedOut,
  stepSignIn,
} from './signInSteps';

export interface SignIn {
  /** The signed-in user's name, or null. */
  readonly user: string | null;
  /** Whether the relay could open the signed-in user's secret key, having received the password. */
  readonly relayReadsKey: boolean;
  /** A login or registration is on its way. */
  readonly signingIn: boolean;
  /**
   * Somebody is signed in, but this socket's session is not settled yet: the relay has not taken it
   * back. The signed-in view waits, as its requests would be refused.
   */
  readonly resuming: boolean;
  /** What the relay announced at this sign-in or resumption. */
  readonly features: RelayFeatures;
  /** The login form's submission; a login's credentials are remembered once it has signed in. */
  readonly submitCredentials: (submission: AuthSubmission) => void;
  /** Forgets the remembered credentials (in the keyring too) and starts the interface again. */
  readonly signOut: () => void;
}

// An automatic sign-in has nobody to alert; a key that does not open is only logged.
const rememberedRecovery: RecoveryReport = {
  opening: () => undefined,
  failed: (failure) => {
    console.error('Auto-login decryption failed:', failure);
  },
};

const PASSWORD_KEPT =
  'Your password could not be removed from the keyring yet. Velto removes it as soon as the keyring answers.';

const SESSION_ENDED = 'Your session has ended. Sign in again.';

// Kept after sign-out: it is a fact about the account, not about the session.
const protectedKey = (username: string): PlainEntryName => `protectedSignIn:${username}`;

/**
 * The root's sign-in: carries out the steps of logins and registrations (`stepSignIn`), signs in
 * by itself with remembered credentials whenever the connection opens with nobody signed in, and
 * signs a reconnected socket in again while somebody is.
 */
export function useSignIn(link: RelayLink, status: LinkStatus, stores: KeyStores, clock: Clock = systemClock): SignIn {
  const { connected, socketCount } = status;
  // Read by every step, which frames, timers and derivations start, so it lives outside render
  // state; `shown` is its copy as of the last step, for drawing.
  const session = useRef<SignInState>(signedOut);
  const [shown, setShown] = useState<SignInState>(signedOut);

  // Its timers end with the view: a late one would step a sign-in that nothing shows any more.
  const [timers] = useState(() => new Set<() => void>());
  const schedule = (work: () => void, delayMs: number) => {
    const cancel = clock.schedule(() => {
      timers.delete(cancel);
      work();
    }, delayMs);
    timers.add(cancel);
  };
  useEffect(
    () => () => {
      timers.forEach((cancel) => {
        cancel();
      });
      timers.clear();
    },
    [timers],
  );

  const update = (state: SignInState) => {
    session.current = state;
    setShown(state);
  };

  const run = (input: SignInInput) => {
    const { state, effects } = stepSignIn(session.current, input);
    update(state);
    effects.forEach(perform);
  };

  const perform = (effect: SignInEffect) => {
    switch (effect.kind) {
      case 'alert':
        showAlert(effect.text);
        return;
      case 'storeKeys':
        if (effect.publicKey !== null) stores.plain.set('publicKey', effect.publicKey);
        stores.secrets.set('secretKey', effect.secretKey);
        return;
      case 'rememberProtected':
        stores.plain.set(protectedKey(effect.username), '1');
        return;
      case 'rememberLogin':
        rememberLogin(stores, effect.login);
        return;
      case 'send':
        if (!link.send(effect.request)) {
          showAlert('Not connected to server');
          run({ kind: 'interrupted' });
        }
        return;
      case 'awaitParams':
        schedule(() => {
          run({ kind: 'paramsOverdue', attempt: effect.attempt });
        }, PARAMS_WAIT_MS);
        return;
      case 'awaitResume':
        schedule(() => {
          run({ kind: 'resumeOverdue', attempt: effect.attempt });
        }, RESUME_WAIT_MS);
        return;
      case 'sessionEnded':
        if (!signInRemembered()) showAlert(SESSION_ENDED);
        return;
      case 'derive': {
        const { attempt } = effect;
        deriveInBackground(effect.password, effect.params).then(
          ({ keys, params }) => {
            run({ kind: 'derived', attempt, keys, params });
          },
          (failure: unknown) => {
            console.error('Key derivation failed:', failure);
            run({ kind: 'derivationFailed', attempt });
          },
        );
        return;
      }
    }
  };

  useRelayListener(
    link,
    signInMessageTypes,
    (message: SignInReply) => {
      run({ kind: 'reply', message });
    },
    'Error parsing message:',
  );

  const submit = (submission: AuthSubmission) => {
    const protectedBefore = stores.plain.get(protectedKey(submission.username)) === '1';
    run({ kind: 'submit', submission, protectedBefore });
  };

  useEffect(() => {
    finishForgettingLogin(stores);
  }, [stores]);

  /** Signs in with the remembered login, if there is one. */
  const signInRemembered = (): boolean => {
    const remembered = rememberedLogin(stores);
    if (remembered === null) return false;
    const { username, password } = remembered;
    console.log('Attempting auto-login for:', username);
    const knownPublicKey = stores.plain.get('publicKey');
    submit({ isRegister: false, username, password, report: rememberedRecovery, knownPublicKey, remember: false });
    return true;
  };

  const onConnectedChange = useEffectEvent(() => {
    if (!connected) {
      // Whatever was in flight went with the socket; a sign-in is never finished on another one.
      if (session.current.attempt !== null) run({ kind: 'interrupted' });
      return;
    }
    // The relay signs every connection in on its own; the token does so without the password.
    run({ kind: 'opened', socket: socketCount });
    if (session.current.user === null) signInRemembered();
  });
  // A layout effect, so that a new socket's resumption is under way before anything is drawn; until
  // it has run, the socket counts as unsettled, so no signed-in view is built (and fetching) meanwhile.
  useLayoutEffect(() => {
    onConnectedChange();
  }, [connected]);

  const signOut = () => {
    const forgotten = forgetLogin(stores);
    // A copy of the token would otherwise sign in for another 30 days.
    const { sessionToken } = session.current;
    if (sessionToken !== null) link.send({ type: 'END_SESSION', sessionToken });
    // Numbering goes on, so that no late timer or derivation passes for a later attempt; the socket
    // stays settled for a sign-in on it.
    const { attempts, socket } = session.current;
    update({ ...signedOut, attempts, socket });
    // A reload before the keyring has answered would drop the removal; one it refused is finished
    // by a later start.
    void forgotten.then(async (gone) => {
      if (!gone) showAlert(PASSWORD_KEPT);
      await stores.secrets.settled();
      reloadInterface();
    });
  };

  return {
    user: shown.user,
    relayReadsKey: shown.relayReadsKey,
    signingIn: isSigningIn(shown),
    resuming: isResuming(shown, socketCount),
    features: shown.features,
    submitCredentials: submit,
    signOut,
  };
}
