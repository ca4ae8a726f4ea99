// Values from the relay or the store reach these operations unchecked: whatever they are, each
// operation either answers or throws one of its own errors.
import fc from 'fast-check';
import { beforeAll, describe, expect, test } from 'vitest';
import { decryptDirectMessage, encryptDirectMessage, generateKeyPair, type KeyPair } from './directMessages';
import { CryptoInputError, DecryptionFailedError, PrivateKeyUnwrapError } from './errors';
import { derivePasswordKey, unwrapPrivateKey, wrapPrivateKey } from './passwordKeys';
import { initCrypto } from './sodium';
import { memoryKeyValueStore } from '../../testing/testStores';

type ErrorClass = new (...args: never[]) => Error;
type Operation = (...args: unknown[]) => unknown;

const base64Of = (length: number, fill = 7) => Buffer.alloc(length, fill).toString('base64');
const LOW_ORDER_KEY = base64Of(32, 0);
const HUGE_BASE64 = 'A'.repeat(8_000_000);
const HUGE_TEXT = 'ü'.repeat(1_000_000);

// The operations as a hostile caller sees them: any values in any places.
const encrypt = encryptDirectMessage as Operation;
const decrypt = decryptDirectMessage as Operation;
const wrap: Operation = (...args) => (wrapPrivateKey as Operation)(...args, memoryKeyValueStore());
const unwrap = unwrapPrivateKey as Operation;
const derive = derivePasswordKey as Operation;

function thrownBy(run: () => unknown): unknown {
  try {
    run();
  } catch (failure) {
    return failure;
  }
  return undefined;
}

let alice: KeyPair;
let bob: KeyPair;
let sealed: { ciphertext: string; nonce: string };
beforeAll(async () => {
  await initCrypto();
  [alice, bob] = [generateKeyPair(), generateKeyPair()];
  sealed = encryptDirectMessage('hello', bob.publicKey, alice.secretKey);
});

describe('each malformed argument gets the operation’s own error', () => {
  // Good arguments by default, one replaced per case; built lazily, once libsodium has loaded.
  const seal = ({ text = 'hi', peer = bob.publicKey, own = alice.secretKey }: Record<string, unknown>) =>
    encrypt(text, peer, own);
  const open = ({
    box = sealed.ciphertext,
    nonce = sealed.nonce,
    peer = alice.publicKey,
    own = bob.secretKey,
  }: Record<string, unknown>) => decrypt(box, nonce, peer, own);
  const reopen = ({
    box = base64Of(48),
    nonce = base64Of(24),
    password = 'pw',
    salt = 'mira',
  }: Record<string, unknown>) => unwrap(box, nonce, password, salt);

  test.each<[string, () => unknown, ErrorClass]>([
    ['seal: text that is a number', () => seal({ text: 42 }), CryptoInputError],
    ['seal: text that is bytes', () => seal({ text: new Uint8Array(3) }), CryptoInputError],
    ['seal: a key that is null', () => seal({ peer: null }), CryptoInputError],
    ['seal: a key in the URL-safe alphabet', () => seal({ peer: '-'.repeat(43) + '=' }), CryptoInputError],
    ['seal: a 31-byte key', () => seal({ own: base64Of(31) }), CryptoInputError],
    ['seal: a 33-byte key', () => seal({ peer: base64Of(33) }), CryptoInputError],
    ['seal: a huge key', () => seal({ peer: HUGE_BASE64 }), CryptoInputError],
    ['seal: a public key of low order', () => seal({ peer: LOW_ORDER_KEY }), CryptoInputError],
    ['open: a ciphertext with a newline', () => open({ box: `${sealed.ciphertext}\n` }), CryptoInputError],
    ['open: a ciphertext that is an object', () => open({ box: new String(sealed.ciphertext) }), CryptoInputError],
    ['open: a 23-byte nonce', () => open({ nonce: base64Of(23) }), CryptoInputError],
    ['open: a 25-byte nonce', () => open({ nonce: base64Of(25) }), CryptoInputError],
    ['open: a secret key that is null', () => open({ own: null }), CryptoInputError],
    ['open: a ciphertext shorter than the tag', () => open({ box: base64Of(15) }), DecryptionFailedError],
    ['open: a huge ciphertext', () => open({ box: HUGE_BASE64 }), DecryptionFailedError],
    ['open: a public key of low order', () => open({ peer: LOW_ORDER_KEY }), DecryptionFailedError],
    ['wrap: a secret key that is not Base64', () => wrap('not base64!', 'pw'), CryptoInputError],
    ['wrap: a password that is not text', () => wrap(alice.secretKey, 1234), CryptoInputError],
    ['unwrap: a 23-byte nonce', () => reopen({ nonce: base64Of(23) }), CryptoInputError],
    ['unwrap: a salt that is null', () => reopen({ salt: null }), CryptoInputError],
    ['unwrap: an empty wrapped key', () => reopen({ box: '' }), PrivateKeyUnwrapError],
    ['unwrap: a huge wrapped key', () => reopen({ box: HUGE_BASE64 }), PrivateKeyUnwrapError],
  ])('%s', (_, run, expected) => {
    expect(thrownBy(run)).toBeInstanceOf(expected);
  });

  test('huge texts are sealed, opened and hashed like any other', () => {
    const big = encryptDirectMessage(HUGE_TEXT, bob.publicKey, alice.secretKey);
    expect(decryptDirectMessage(big.ciphertext, big.nonce, alice.publicKey, bob.secretKey)).toBe(HUGE_TEXT);
    expect(derive(HUGE_TEXT, HUGE_TEXT)).toHaveLength(32);
  });
});

describe('arbitrary values raise nothing but the documented errors', () => {
  const base64Bytes = (minLength: number, maxLength: number) =>
    fc.uint8Array({ minLength, maxLength }).map((bytes) => Buffer.from(bytes).toString('base64'));
  const anyValue = fc.oneof(fc.anything(), fc.string(), fc.base64String({ maxLength: 80 }));
  const key = fc.oneof(base64Bytes(32, 32), fc.constant(LOW_ORDER_KEY), anyValue);
  const nonce = fc.oneof(base64Bytes(24, 24), anyValue);
  const box = fc.oneof(base64Bytes(0, 80), anyValue);

  test.each<[string, fc.Arbitrary<unknown[]>, Operation, ErrorClass[]]>([
    ['seal', fc.tuple(anyValue, key, key), encrypt, [CryptoInputError]],
    ['open', fc.tuple(box, nonce, key, key), decrypt, [CryptoInputError, DecryptionFailedError]],
    ['wrap', fc.tuple(key, anyValue), wrap, [CryptoInputError]],
    ['unwrap', fc.tuple(box, nonce, anyValue, anyValue), unwrap, [CryptoInputError, PrivateKeyUnwrapError]],
    ['derive', fc.tuple(anyValue, anyValue), derive, [CryptoInputError]],
  ])('%s', (_, args, operation, allowed) => {
    fc.assert(
      fc.property(args, (values) => {
        const failure = thrownBy(() => operation(...values));
        if (failure !== undefined) expect(allowed.some((errorClass) => failure instanceof errorClass)).toBe(true);
      }),
    );
  });
});
