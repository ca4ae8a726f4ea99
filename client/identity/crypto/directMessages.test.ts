import sodium from 'libsodium-wrappers-sumo';
import { beforeAll, describe, expect, test } from 'vitest';
import { decodeBase64 } from './base64';
import {
  decryptDirectMessage,
  derivePublicKey,
  encryptDirectMessage,
  generateKeyPair,
  type KeyPair,
} from './directMessages';
import { CryptoInputError, DecryptionFailedError } from './errors';
import { initCrypto } from './sodium';

const bytes = (base64: string) => Buffer.from(base64, 'base64');

let alice: KeyPair;
let bob: KeyPair;
let carol: KeyPair;
beforeAll(async () => {
  await initCrypto();
  [alice, bob, carol] = [generateKeyPair(), generateKeyPair(), generateKeyPair()];
});

test('key pairs are 32-byte keys in padded Base64', () => {
  expect(alice.publicKey).toMatch(/^[A-Za-z0-9+/]{43}=$/);
  expect(alice.secretKey).toMatch(/^[A-Za-z0-9+/]{43}=$/);
  expect(alice.publicKey).not.toBe(bob.publicKey);
  expect(bytes(alice.publicKey)).toEqual(Buffer.from(sodium.crypto_scalarmult_base(bytes(alice.secretKey))));
});

test('the public key derived from a secret key is the one generated with it; other input is refused', () => {
  expect(derivePublicKey(bob.secretKey)).toBe(bob.publicKey);
  for (const bad of ['', 'AAAA', 'not base64!']) expect(() => derivePublicKey(bad)).toThrow(CryptoInputError);
});

test('the empty text seals to a bare 16-byte tag and opens to the empty text', () => {
  const sealed = encryptDirectMessage('', bob.publicKey, alice.secretKey);
  expect(sealed.ciphertext).toHaveLength(24);
  expect(decodeBase64(sealed.ciphertext)).toHaveLength(16);
  expect(sealed.nonce).toMatch(/^[A-Za-z0-9+/]{32}$/);
  expect(decryptDirectMessage(sealed.ciphertext, sealed.nonce, alice.publicKey, bob.secretKey)).toBe('');
});

test('sealing the same text twice gives two nonces and two boxes', () => {
  const first = encryptDirectMessage('same words', bob.publicKey, alice.secretKey);
  const second = encryptDirectMessage('same words', bob.publicKey, alice.secretKey);
  expect(second.nonce).not.toBe(first.nonce);
  expect(second.ciphertext).not.toBe(first.ciphertext);
});

test('boxes are those of crypto_box_easy: text as UTF-8, 16 bytes longer, opened by crypto_box_open_easy', () => {
  const text = 'Grüße, 世界 🌙';
  const sealed = encryptDirectMessage(text, bob.publicKey, alice.secretKey);
  const utf8 = Buffer.from(text, 'utf8');
  expect(bytes(sealed.ciphertext)).toHaveLength(utf8.length + 16);
  const opened = sodium.crypto_box_open_easy(
    bytes(sealed.ciphertext),
    bytes(sealed.nonce),
    bytes(alice.publicKey),
    bytes(bob.secretKey),
  );
  expect(Buffer.from(opened).toString('hex')).toBe(utf8.toString('hex'));
});

test('a box from Alice to Bob opens with either end of the pair and no other, cached or not', () => {
  const sealed = encryptDirectMessage('meet at noon', bob.publicKey, alice.secretKey);
  const opens = (peer: KeyPair, own: KeyPair) => {
    try {
      return decryptDirectMessage(sealed.ciphertext, sealed.nonce, peer.publicKey, own.secretKey) === 'meet at noon';
    } catch (failure) {
      if (failure instanceof DecryptionFailedError && failure.message === 'Decryption failed') return false;
      throw failure;
    }
  };
  const pairs: [string, KeyPair, KeyPair, boolean][] = [
    ["Alice's public key, Bob's secret key", alice, bob, true],
    ["Bob's public key, Alice's secret key", bob, alice, true],
    ["Carol's public key, Bob's secret key", carol, bob, false],
    ["Alice's public key, Carol's secret key", alice, carol, false],
    ["Carol's public key, Alice's secret key", carol, alice, false],
    ["Bob's public key, Carol's secret key", bob, carol, false],
    ["Bob's public key, Bob's secret key", bob, bob, false],
    ["Alice's public key, Alice's secret key", alice, alice, false],
  ];
  // The second round finds every shared key cached from the first.
  for (const round of ['first', 'second']) {
    for (const [pair, peer, own, expected] of pairs) expect(opens(peer, own), `${pair}, ${round} round`).toBe(expected);
  }
});

describe('opened bytes are read as lenient UTF-8', () => {
  test.each([
    ['a malformed byte becomes U+FFFD', [0x68, 0xff, 0x69], 'h\uFFFDi'],
    ['a cut-off sequence becomes U+FFFD', [0x61, 0xc3], 'a\uFFFD'],
    ['a leading byte-order mark is dropped', [0xef, 0xbb, 0xbf, 0x68, 0x69], 'hi'],
    ['a byte-order mark later on stays', [0x68, 0xef, 0xbb, 0xbf], 'h\uFEFF'],
    ['valid sequences are kept', [0xc3, 0xa9, 0xf0, 0x9f, 0x8c, 0x99], 'é🌙'],
  ])('%s', (_, plaintext, text) => {
    const nonce = sodium.randombytes_buf(24);
    const box = sodium.crypto_box_easy(Uint8Array.from(plaintext), nonce, bytes(bob.publicKey), bytes(alice.secretKey));
    const opened = decryptDirectMessage(
      Buffer.from(box).toString('base64'),
      Buffer.from(nonce).toString('base64'),
      alice.publicKey,
      bob.secretKey,
    );
    expect(opened).toBe(text);
  });
});

test('boxes of every size around the room kept for opening open whole, after one that did not open', () => {
  // Boxes up to 4,096 bytes open in a place kept for them, longer ones in a place of their own.
  for (const length of [4_076, 4_077, 4_078, 4_079, 4_080, 4_081, 70_000]) {
    const text = String.fromCharCode(97 + (length % 26)).repeat(length);
    const sealed = encryptDirectMessage(text, bob.publicKey, alice.secretKey);
    const damaged = `${sealed.ciphertext.slice(0, 4)}${sealed.ciphertext[4] === 'A' ? 'B' : 'A'}${sealed.ciphertext.slice(5)}`;
    expect(() => decryptDirectMessage(damaged, sealed.nonce, alice.publicKey, bob.secretKey)).toThrow(DecryptionFailedError);
    expect(decryptDirectMessage(sealed.ciphertext, sealed.nonce, alice.publicKey, bob.secretKey) === text, String(length)).toBe(true);
  }
});
