import { beforeAll, describe, expect, test } from 'vitest';
import { generateKeyPair } from './directMessages';
import { CryptoInputError } from './errors';
import { isUsablePublicKey, safetyNumber } from './peerKeys';
import { initCrypto } from './sodium';

beforeAll(initCrypto);

const fromHex = (hex: string) => Buffer.from(hex, 'hex').toString('base64');

describe('isUsablePublicKey', () => {
  test.each([
    ['a generated key', () => generateKeyPair().publicKey, true],
    ['the empty text', () => '', false],
    ['31 bytes', () => Buffer.alloc(31, 9).toString('base64'), false],
    ['33 bytes', () => Buffer.alloc(33, 9).toString('base64'), false],
    ['URL-safe Base64', () => `${'A'.repeat(42)}_=`, false],
    ['the zero point', () => fromHex('00'.repeat(32)), false],
    ['the point 1', () => fromHex(`01${'00'.repeat(31)}`), false],
    ['a point of order 8', () => fromHex('e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800'), false],
    ['another point of order 8', () => fromHex('5f9c95bca3508c24b1d0b1559c83ef5b04445cc4581c8e86d8224eddd09f1157'), false],
    ['the point of order 2 (p - 1)', () => fromHex(`ec${'ff'.repeat(30)}7f`), false],
  ])('%s: usable %s', (_, key, usable) => {
    expect(isUsablePublicKey(key())).toBe(usable);
  });
});

describe('safetyNumber', () => {
  test('a fixed pair gives fixed digits, whichever key comes first', () => {
    const low = Buffer.from(Array.from({ length: 32 }, (_, index) => index)).toString('base64');
    const high = Buffer.from(Array.from({ length: 32 }, (_, index) => 200 + index)).toString('base64');
    const digits = '62225 47963 42733 58905 22347 67503 42551 51359 61486 95330 63350 80596'.split(' ');
    expect(safetyNumber(low, high)).toEqual(digits);
    expect(safetyNumber(high, low)).toEqual(digits);
  });

  test('both ends of a pair see the same number, and every other pair another one', () => {
    const [ann, bob, carol] = [generateKeyPair(), generateKeyPair(), generateKeyPair()];
    const annSees = safetyNumber(ann.publicKey, bob.publicKey);
    expect(safetyNumber(bob.publicKey, ann.publicKey)).toEqual(annSees);
    expect(annSees).toHaveLength(12);
    for (const group of annSees) expect(group).toMatch(/^\d{5}$/);
    for (const [one, other] of [
      [ann, carol],
      [bob, carol],
      [ann, ann],
    ] as const) {
      expect(safetyNumber(one.publicKey, other.publicKey)).not.toEqual(annSees);
    }
  });

  test.each(['', 'AAAA', 'not base64', Buffer.alloc(33).toString('base64')])('a key like %j is refused', (bad) => {
    expect(() => safetyNumber(generateKeyPair().publicKey, bad)).toThrow(CryptoInputError);
  });
});
