import { expect, test } from 'vitest';
import { type CredentialBackend, REMOVAL_RETRY_MS, type SecretName, loadCredentialStore } from '../platform/credentialStore';
import { captureConsoleLines } from '../testing/consoleLines';
import { FakeClock } from '../testing/fakeClock';
import { memoryKeyValueStore } from '../testing/testStores';
import { finishForgettingLogin, forgetLogin, rememberLogin, rememberedLogin } from './rememberedLogin';

/** A keyring that holds its entries, and is locked (every call refused) while `locked`. */
function keyring(entries: Partial<Record<SecretName, string>>) {
  const held = new Map(Object.entries(entries));
  const state = { locked: false, held };
  const refuseWhileLocked = () => (state.locked ? Promise.reject(new Error('the keyring is locked')) : undefined);
  const backend: CredentialBackend = {
    load: () => refuseWhileLocked() ?? Promise.resolve(Object.fromEntries(held)),
    write: (name, value) => {
      const refused = refuseWhileLocked();
      if (refused) return refused;
      if (value === null) held.delete(name);
      else held.set(name, value);
      return Promise.resolve();
    },
  };
  return { state, backend };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

test('a sign-out in a run that found the keyring locked: the next start removes the password once it answers', async () => {
  captureConsoleLines();
  const clock = new FakeClock();
  const plain = memoryKeyValueStore();
  const { state, backend } = keyring({ autoLoginPassword: 'old' });
  state.locked = true;

  // The locked run signs in with a typed login, kept in memory only, and signs out.
  const locked = { plain, secrets: await loadCredentialStore(backend, clock) };
  rememberLogin(locked, { username: 'ada', password: 'pw' });
  expect(await forgetLogin(locked)).toBe(false);
  expect(rememberedLogin(locked)).toBeNull();

  // The next start, still locked: nothing to sign in with, and the removal waits for the keyring.
  const next = { plain, secrets: await loadCredentialStore(backend, clock) };
  finishForgettingLogin(next);
  await settle();
  clock.advance(REMOVAL_RETRY_MS);
  await settle();
  expect([state.held.get('autoLoginPassword'), plain.get('passwordToForget')]).toEqual(['old', '1']);

  state.locked = false;
  clock.advance(REMOVAL_RETRY_MS);
  await settle();
  expect(state.held.has('autoLoginPassword')).toBe(false);
  expect(plain.get('passwordToForget')).toBeNull();
});

test('a sign-out the keyring takes at once leaves no mark; a start without one removes nothing', async () => {
  const plain = memoryKeyValueStore();
  const { state, backend } = keyring({});
  const stores = { plain, secrets: await loadCredentialStore(backend) };
  rememberLogin(stores, { username: 'ada', password: 'pw' });
  expect(rememberedLogin(stores)).toEqual({ username: 'ada', password: 'pw' });
  expect(await forgetLogin(stores)).toBe(true);
  await settle();
  expect(state.held.size).toBe(0);
  expect(plain.get('passwordToForget')).toBeNull();

  rememberLogin(stores, { username: 'ada', password: 'pw' });
  await stores.secrets.settled();
  finishForgettingLogin({ plain, secrets: await loadCredentialStore(backend) });
  await settle();
  expect(state.held.get('autoLoginPassword')).toBe('pw');
});
