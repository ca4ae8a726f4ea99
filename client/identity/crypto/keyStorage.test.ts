import { beforeEach, expect, test } from 'vitest';
import { captureConsoleLines } from '../../testing/consoleLines';
import { loadKeys, storeKeys } from './keyStorage';
import { freshKeyStores } from '../../testing/testStores';

beforeEach(() => {
  captureConsoleLines();
});

test('a fresh client has neither key', async () => {
  expect(loadKeys(await freshKeyStores())).toEqual({ publicKey: null, secretKey: null });
});

test('the public key goes to the plain store and the secret key only to the credential store', async () => {
  const stores = await freshKeyStores();
  storeKeys('public-1', 'secret-1', stores);
  storeKeys('public-2', 'secret-2', stores);
  expect(loadKeys(stores)).toEqual({ publicKey: 'public-2', secretKey: 'secret-2' });
  expect(stores.secrets.get('secretKey')).toBe('secret-2');
  expect([...stores.plain.entries]).toEqual([['publicKey', 'public-2']]);
});
