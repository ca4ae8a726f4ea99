import { beforeAll, describe, expect, test } from 'vitest';
import { acceptableParams } from '../../relay/protocol';
import { accountKeyVectors } from '../../testing/testVectors';
import {
  DEFAULT_MEM_LIMIT,
  DEFAULT_OPS_LIMIT,
  deriveAccountKeys,
  freshAccountParams,
  openSecretKey,
  sealSecretKey,
} from './accountKeys';
import { decodeBase64, encodeBase64 } from './base64';
import { generateKeyPair } from './directMessages';
import { CryptoInputError, PrivateKeyUnwrapError } from './errors';
import { initCrypto } from './sodium';

beforeAll(initCrypto);

const bytes = (base64: string) => decodeBase64(base64) ?? new Uint8Array();

describe.each(accountKeyVectors())('the shared vector "$name"', (vector) => {
  test('derives its auth key and wrapping key', () => {
    const keys = deriveAccountKeys(vector.password, vector);
    expect(keys.authKey).toBe(vector.authKey);
    expect(encodeBase64(keys.wrapKey)).toBe(vector.wrapKey);
  });

  test('opens its wrapped key, bound to its public key', () => {
    const sealed = { encryptedPrivateKey: vector.encryptedPrivateKey, keyNonce: vector.keyNonce };
    expect(openSecretKey(sealed, vector.publicKey, bytes(vector.wrapKey))).toBe(vector.secretKey);
    const other = generateKeyPair().publicKey;
    expect(() => openSecretKey(sealed, other, bytes(vector.wrapKey))).toThrow(PrivateKeyUnwrapError);
  });
});

describe('sealing the secret key', () => {
  const wrapKey = new Uint8Array(32).fill(7);

  test('opens again only with the same wrapping key, public key and undamaged box, under a fresh nonce each time', () => {
    const pair = generateKeyPair();
    const sealed = sealSecretKey(pair.secretKey, pair.publicKey, wrapKey);
    expect(bytes(sealed.encryptedPrivateKey)).toHaveLength(48);
    expect(sealSecretKey(pair.secretKey, pair.publicKey, wrapKey).keyNonce).not.toBe(sealed.keyNonce);
    expect(openSecretKey(sealed, pair.publicKey, wrapKey)).toBe(pair.secretKey);

    const damaged = bytes(sealed.encryptedPrivateKey);
    damaged[3] = (damaged[3] ?? 0) ^ 1;
    const failures = [
      () => openSecretKey(sealed, pair.publicKey, new Uint8Array(32)),
      () => openSecretKey(sealed, generateKeyPair().publicKey, wrapKey),
      () => openSecretKey({ ...sealed, encryptedPrivateKey: encodeBase64(damaged) }, pair.publicKey, wrapKey),
    ];
    for (const failure of failures) expect(failure).toThrow(PrivateKeyUnwrapError);
  });

  test.each([
    ['a short wrapped key', { encryptedPrivateKey: 'AAAA' }],
    ['a short nonce', { keyNonce: 'AAAA' }],
    ['a wrapped key that is not Base64', { encryptedPrivateKey: '%%%' }],
  ])('refuses %s as malformed', (_, spoilt) => {
    const pair = generateKeyPair();
    const sealed = { ...sealSecretKey(pair.secretKey, pair.publicKey, wrapKey), ...spoilt };
    expect(() => openSecretKey(sealed, pair.publicKey, wrapKey)).toThrow(CryptoInputError);
  });
});

test.each([
  { opsLimit: 1, memLimit: 8192, accepted: true },
  { opsLimit: 16, memLimit: 1073741824, accepted: true },
  { opsLimit: DEFAULT_OPS_LIMIT, memLimit: DEFAULT_MEM_LIMIT, accepted: true },
  { opsLimit: 0, memLimit: 8192, accepted: false },
  { opsLimit: 17, memLimit: 8192, accepted: false },
  { opsLimit: 1, memLimit: 8191, accepted: false },
  { opsLimit: 1, memLimit: 1073741825, accepted: false },
  { opsLimit: 2.5, memLimit: 8192, accepted: false },
  { opsLimit: 1, memLimit: Number.NaN, accepted: false },
])('ops $opsLimit, memory $memLimit: accepted $accepted', ({ opsLimit, memLimit, accepted }) => {
  expect(acceptableParams(opsLimit, memLimit)).toBe(accepted);
});

test.each([
  ['ops out of range', { opsLimit: 0 }],
  ['memory out of range', { memLimit: 4096 }],
  ['a 15-byte salt', { salt: 'AAAAAAAAAAAAAAAAAAAA' }],
])('derivation refuses %s', (_, spoilt) => {
  const params = { salt: 'AAAAAAAAAAAAAAAAAAAAAA==', opsLimit: 1, memLimit: 8192, ...spoilt };
  expect(() => deriveAccountKeys('pw', params)).toThrow(CryptoInputError);
});

test('a new account gets a fresh salt and the default cost', () => {
  const params = freshAccountParams();
  expect(params).toMatchObject({ opsLimit: 3, memLimit: 268435456 });
  expect(bytes(params.salt)).toHaveLength(16);
  expect(freshAccountParams().salt).not.toBe(params.salt);
});
