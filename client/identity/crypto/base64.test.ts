import fc from 'fast-check';
import { describe, expect, test } from 'vitest';
import { decodeBase64, encodeBase64 } from './base64';

const hex = (bytes: Uint8Array | null) => (bytes === null ? null : Buffer.from(bytes).toString('hex'));

describe('decodeBase64', () => {
  test.each([
    ['', ''],
    ['QQ==', '41'],
    ['QR==', '41'],
    ['QUI=', '4142'],
    ['QUJ=', '4142'],
    ['QUJD', '414243'],
    ['AAAA+/+/', '000000fbffbf'],
    ['QUJDRA==', '41424344'],
  ])('%j decodes to %j, leftover bits before the padding ignored', (text, bytes) => {
    expect(hex(decodeBase64(text))).toBe(bytes);
  });

  test.each([
    ['a trailing newline', 'QQ==\n'],
    ['a line break between groups', 'QUJD\nQUJD'],
    ['a leading space', ' QUJD'],
    ['a missing "="', 'QQ='],
    ['both "=" missing', 'QQ'],
    ['the URL-safe "-"', 'QU-D'],
    ['the URL-safe "_"', 'QU_D'],
    ['a "=" inside a group', 'Q=JD'],
    ['a padded group before the last', 'QQ==QUJD'],
    ['three "="', 'Q==='],
    ['padding only', '===='],
    ['a letter outside ASCII', 'QUJ\u0141'],
    ['a lone character', 'Q'],
  ])('a text with %s is rejected', (_, text) => {
    expect(decodeBase64(text)).toBeNull();
  });
});

test('encoding always pads, agrees with Node, and decodes back to the same bytes', () => {
  fc.assert(
    fc.property(fc.uint8Array({ maxLength: 70 }), (bytes) => {
      const text = encodeBase64(bytes);
      expect(text).toBe(Buffer.from(bytes).toString('base64'));
      expect(hex(decodeBase64(text))).toBe(hex(bytes));
    }),
  );
});

test('decoding into a buffer uses it when the bytes fit and a new array when not', () => {
  const target = new Uint8Array(4).fill(0xee);
  const fits = decodeBase64('QUJD', target);
  expect([hex(fits), fits?.buffer === target.buffer, hex(target)]).toEqual(['414243', true, '414243ee']);
  const tooBig = decodeBase64('QUJDREVG', target);
  expect([hex(tooBig), tooBig?.buffer === target.buffer, hex(target)]).toEqual(['414243444546', false, '414243ee']);
});
