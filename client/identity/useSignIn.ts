import { useEffectEvent, useLayoutEffect, useRef, useState } from 'react';
import { showAlert } from '../platform/dialogs';
import { reloadInterface } from '../platform/reload';
import type { RelayLink } from '../relay/relayLink';
import { useRelayListener } from '../relay/useRelayListener';
import { type AuthSubmission, unwrapStep } from './authSubmission';
import type { KeyStores } from './crypto';
import {
  type SignInEffect,
  type SignInReply,
  type SignInState,
  handleSignInReply,
  signInMessageTypes,
  signedOut,
} from './signInReplies';

export interface SignIn {
  /** The signed-in user's name, or null. */
  readonly user: string | null;
  /** The login form's submission: remembers a login's credentials, then sends the request. */
  readonly submitCredentials: (submission: AuthSubmission) => void;
  /** Forgets the remembered credentials and starts the interface again. */
  readonly signOut: () => void;
}

/**
 * The root's sign-in: sends logins and registrations, answers the relay's sign-in replies, signs in
 * by itself with remembered credentials whenever the connection opens with nobody signed in, and
 * signs a reconnected socket in again while somebody is.
 */
export function useSignIn(link: RelayLink, connected: boolean, stores: KeyStores): SignIn {
  // Read by the reply handler when a frame arrives, so it lives outside render state.
  const session = useRef<SignInState>(signedOut);
  const [user, setUser] = useState<string | null>(null);

  const update = (state: SignInState) => {
    session.current = state;
    setUser(state.user);
  };

  const perform = (effect: SignInEffect) => {
    if (effect.kind === 'alert') {
      showAlert(effect.text);
    } else {
      if (effect.publicKey !== null) stores.plain.set('publicKey', effect.publicKey);
      stores.secrets.set('secretKey', effect.secretKey);
    }
  };

  useRelayListener(
    link,
    signInMessageTypes,
    (message: SignInReply) => {
      const { state, effects } = handleSignInReply(session.current, message);
      update(state);
      effects.forEach(perform);
    },
    'Error parsing message:',
  );

  const sendAuthRequest = (submission: AuthSubmission) => {
    const { username, password } = submission;
    const sent = submission.isRegister
      ? link.send({
          type: 'REGISTER',
          username,
          password,
          publicKey: submission.publicKey,
          encryptedPrivateKey: submission.encryptedKey,
          keyNonce: submission.keyNonce,
        })
      : link.send({ type: 'LOGIN', username, password });
    if (!sent) {
      showAlert('Not connected to server');
      return;
    }
    if (!submission.isRegister) session.current = { ...session.current, pendingUnwrap: submission.unwrap };
  };

  const submitCredentials = (submission: AuthSubmission) => {
    if (!submission.isRegister) {
      stores.plain.set('autoLoginUsername', submission.username);
      stores.secrets.set('autoLoginPassword', submission.password);
    }
    sendAuthRequest(submission);
  };

  const onConnectedChange = useEffectEvent(() => {
    if (!connected) return;
    const { user: signedIn, sessionToken } = session.current;
    if (signedIn !== null) {
      // The relay signs every connection in on its own; the token does so without the password.
      if (sessionToken !== null) link.send({ type: 'RESUME_SESSION', sessionToken });
      return;
    }
    const username = stores.plain.get('autoLoginUsername');
    const password = stores.secrets.get('autoLoginPassword');
    if (!username || !password) return;
    console.log('Attempting auto-login for:', username);
    const unwrap = unwrapStep(username, password, (failure) => {
      console.error('Auto-login decryption failed:', failure);
    });
    sendAuthRequest({ isRegister: false, username, password, unwrap });
  });
  // A layout effect, so that on a reconnection the session is resumed before the signed-in view's
  // own start requests, which its (passive) mount effect sends.
  useLayoutEffect(() => {
    onConnectedChange();
  }, [connected]);

  const signOut = () => {
    stores.plain.remove('autoLoginUsername');
    stores.secrets.remove('autoLoginPassword');
    // A copy of the token would otherwise sign in for another 30 days.
    const { sessionToken } = session.current;
    if (sessionToken !== null) link.send({ type: 'END_SESSION', sessionToken });
    update(signedOut);
    // A reload while the keyring write is in flight would drop it and leave the password remembered.
    void stores.secrets.settled().then(reloadInterface);
  };

  return { user, submitCredentials, signOut };
}
