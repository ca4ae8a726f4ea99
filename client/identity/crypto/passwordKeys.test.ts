import { createHash } from 'node:crypto';
import sodium from 'libsodium-wrappers-sumo';
import { beforeAll, describe, expect, test } from 'vitest';
import { generateKeyPair } from './directMessages';
import { PrivateKeyUnwrapError } from './errors';
import { derivePasswordKey, unwrapPrivateKey, wrapPrivateKey } from './passwordKeys';
import { initCrypto } from './sodium';
import { memoryKeyValueStore } from '../../testing/testStores';

const bytes = (base64: string) => Buffer.from(base64, 'base64');

/** The first 32 bytes of SHA-512 over the password's UTF-8 bytes directly followed by the salt's. */
function expectedPasswordKey(password: string, salt: string): Buffer {
  const digest = createHash('sha512').update(Buffer.from(password, 'utf8')).update(Buffer.from(salt, 'utf8')).digest();
  return digest.subarray(0, 32);
}

beforeAll(initCrypto);

test.each([
  ['an ASCII password', 'hunter2', 'mira'],
  ['non-ASCII characters on both sides', 'pässwörd ключ 🔑', 'Jürgen 山田'],
  ['an empty salt', 'späť', ''],
  ['empty texts', '', ''],
])('the password key of %s hashes the UTF-8 bytes', (_, password, salt) => {
  expect(Buffer.from(derivePasswordKey(password, salt))).toEqual(expectedPasswordKey(password, salt));
});

describe('wrapping the secret key', () => {
  const secretKey = () => generateKeyPair().secretKey;
  const unwrapFails = (run: () => unknown) => {
    expect(run).toThrow(PrivateKeyUnwrapError);
    expect(run).toThrow('Failed to decrypt private key - wrong password?');
  };

  test('is crypto_secretbox under the password key salted with the stored user name', () => {
    const key = secretKey();
    const wrapped = wrapPrivateKey(key, 'correct horse', memoryKeyValueStore({ username: 'mira' }));
    expect(wrapped.encryptedKey).toHaveLength(64);
    expect(wrapped.nonce).toMatch(/^[A-Za-z0-9+/]{32}$/);
    const opened = sodium.crypto_secretbox_open_easy(
      bytes(wrapped.encryptedKey),
      bytes(wrapped.nonce),
      expectedPasswordKey('correct horse', 'mira'),
    );
    expect(Buffer.from(opened).toString('base64')).toBe(key);
    expect(unwrapPrivateKey(wrapped.encryptedKey, wrapped.nonce, 'correct horse', 'mira')).toBe(key);
  });

  test('draws a fresh nonce every time', () => {
    const key = secretKey();
    const store = memoryKeyValueStore({ username: 'mira' });
    expect(wrapPrivateKey(key, 'pw', store).nonce).not.toBe(wrapPrivateKey(key, 'pw', store).nonce);
  });

  test.each([
    ['no "username" entry', {}],
    ['an empty "username" entry', { username: '' }],
  ])('with %s salts with "harvest-moon", which unwrapping must be given', (_, entries) => {
    const key = secretKey();
    const wrapped = wrapPrivateKey(key, 'pw', memoryKeyValueStore(entries));
    expect(unwrapPrivateKey(wrapped.encryptedKey, wrapped.nonce, 'pw', 'harvest-moon')).toBe(key);
    unwrapFails(() => unwrapPrivateKey(wrapped.encryptedKey, wrapped.nonce, 'pw', ''));
  });

  test('does not open with a wrong password, a wrong salt or a damaged box', () => {
    const wrapped = wrapPrivateKey(secretKey(), 'pw', memoryKeyValueStore({ username: 'mira' }));
    const damaged = bytes(wrapped.encryptedKey);
    damaged[40] = (damaged[40] ?? 0) ^ 1;
    unwrapFails(() => unwrapPrivateKey(wrapped.encryptedKey, wrapped.nonce, 'Pw', 'mira'));
    unwrapFails(() => unwrapPrivateKey(wrapped.encryptedKey, wrapped.nonce, 'pw', 'Mira'));
    unwrapFails(() => unwrapPrivateKey(damaged.toString('base64'), wrapped.nonce, 'pw', 'mira'));
    unwrapFails(() => unwrapPrivateKey('AAAAAAAAAAAAAAAAAAAA', wrapped.nonce, 'pw', 'mira'));
  });

  test.each([['QUJD'], ['']])('returns whatever length was wrapped (%j)', (key) => {
    const wrapped = wrapPrivateKey(key, 'pw', memoryKeyValueStore({ username: 'mira' }));
    expect(unwrapPrivateKey(wrapped.encryptedKey, wrapped.nonce, 'pw', 'mira')).toBe(key);
  });
});
