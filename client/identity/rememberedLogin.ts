import type { KeyStores } from './crypto';

/** The login this device signs in with by itself: the name in the plain store, the password in the keyring. */
export interface RememberedLogin {
  readonly username: string;
  readonly password: string;
}

export function rememberedLogin(stores: KeyStores): RememberedLogin | null {
  const username = stores.plain.get('autoLoginUsername');
  const password = stores.secrets.get('autoLoginPassword');
  return username && password ? { username, password } : null;
}

export function rememberLogin(stores: KeyStores, { username, password }: RememberedLogin): void {
  stores.plain.set('autoLoginUsername', username);
  stores.secrets.set('autoLoginPassword', password);
}

/**
 * Forgets the remembered login, in the keyring too. Until the keyring has let go of the password a
 * mark stays in the plain store, so that a later start finishes the removal. Resolves to whether
 * the keyring let go at once.
 */
export function forgetLogin(stores: KeyStores): Promise<boolean> {
  stores.plain.remove('autoLoginUsername');
  stores.plain.set('passwordToForget', '1');
  return forgetPassword(stores);
}

/** A start after a sign-out whose removal did not reach the keyring removes the password first. */
export function finishForgettingLogin(stores: KeyStores): void {
  if (stores.plain.get('passwordToForget') !== null) void forgetPassword(stores);
}

function forgetPassword(stores: KeyStores): Promise<boolean> {
  const removal = stores.secrets.remove('autoLoginPassword');
  void removal.finished.then(() => {
    stores.plain.remove('passwordToForget');
  });
  return removal.firstTry;
}
