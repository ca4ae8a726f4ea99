import { beforeAll, describe, expect, test, vi } from 'vitest';
import type { RelayMessageOf } from '../relay/protocol';
import type { UnwrapStep } from './authSubmission';
import { type KeyPair, generateKeyPair, initCrypto } from './crypto';
import { type SignInState, handleSignInReply, signedOut } from './signInReplies';

let keys: KeyPair;
beforeAll(async () => {
  await initCrypto();
  keys = generateKeyPair();
});

type LoginSuccess = RelayMessageOf<'LOGIN_SUCCESS'>;
const loginSuccess = (fields: Partial<LoginSuccess> = {}): LoginSuccess => ({
  type: 'LOGIN_SUCCESS',
  userId: 7,
  username: 'ada',
  publicKey: keys.publicKey,
  encryptedPrivateKey: 'wrapped',
  keyNonce: 'nonce',
  sessionToken: 'token-1',
  ...fields,
});

const waiting = (step: UnwrapStep): SignInState => ({ ...signedOut, pendingUnwrap: step });
const yields = (key: string | null) => vi.fn<UnwrapStep>(() => key);

describe('LOGIN_SUCCESS', () => {
  test.each([
    {
      name: 'no login waiting: signed in, stored keys untouched',
      state: signedOut,
      reply: {},
      user: 'ada',
      effects: [],
    },
    {
      name: 'the wrapped key opens: signed in, the reply key and the opened key stored',
      state: waiting(yields('opened')),
      reply: {},
      user: 'ada',
      effects: [{ kind: 'storeKeys', publicKey: 'reply-key', secretKey: 'opened' }],
      publicKey: 'reply-key',
    },
    {
      name: 'no wrapped key in the reply: signed in with the keys on this machine',
      state: waiting(yields(null)),
      reply: { encryptedPrivateKey: '' },
      user: 'ada',
      effects: [],
    },
    {
      name: 'a wrapped key that does not open: nobody signed in',
      state: waiting(yields(null)),
      reply: {},
      user: null,
      effects: [],
    },
  ])('$name', ({ state, reply, user, effects, publicKey }) => {
    const update = handleSignInReply(state, loginSuccess({ ...reply, ...(publicKey ? { publicKey } : {}) }));
    expect(update.state.user).toBe(user);
    expect(update.state.pendingUnwrap).toBeNull();
    expect(update.effects).toEqual(effects);
  });

  test('the step gets the wrapped key and nonce exactly as the reply carries them', () => {
    const step = yields(null);
    handleSignInReply(waiting(step), loginSuccess({ keyNonce: undefined }));
    expect(step).toHaveBeenCalledExactlyOnceWith('wrapped', undefined);
  });

  test('a reply without its public key stores the one that belongs to the opened secret key', () => {
    const update = handleSignInReply(waiting(yields(keys.secretKey)), loginSuccess({ publicKey: undefined }));
    expect(update.effects).toEqual([{ kind: 'storeKeys', publicKey: keys.publicKey, secretKey: keys.secretKey }]);
  });

  test('the session token is kept only with a sign-in', () => {
    expect(handleSignInReply(signedOut, loginSuccess()).state.sessionToken).toBe('token-1');
    expect(handleSignInReply(signedOut, loginSuccess({ sessionToken: undefined })).state.sessionToken).toBeNull();
    expect(handleSignInReply(waiting(yields(null)), loginSuccess()).state.sessionToken).toBeNull();
  });
});

test('REGISTER_SUCCESS asks the user to log in and signs nobody in', () => {
  const update = handleSignInReply(signedOut, { type: 'REGISTER_SUCCESS' });
  expect(update).toEqual({ state: signedOut, effects: [{ kind: 'alert', text: 'Registration successful! Please login.' }] });
});

test('ERROR shows the relay text and drops the waiting login, so a later reply signs in without keys', () => {
  const step = yields('opened');
  const signedIn = { user: 'ada', pendingUnwrap: step, sessionToken: 't' };
  const afterError = handleSignInReply(signedIn, { type: 'ERROR', message: 'Invalid username or password' });
  expect(afterError).toEqual({
    state: { user: 'ada', pendingUnwrap: null, sessionToken: 't' },
    effects: [{ kind: 'alert', text: 'Error: Invalid username or password' }],
  });
  expect(handleSignInReply(afterError.state, loginSuccess()).effects).toEqual([]);
  expect(step).not.toHaveBeenCalled();
});
