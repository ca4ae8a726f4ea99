const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';

// Character code -> 6-bit value, -1 outside the standard alphabet ("=" included: it is handled apart).
const SEXTETS = new Int8Array(128).fill(-1);
for (let index = 0; index < ALPHABET.length; index++) SEXTETS[ALPHABET.charCodeAt(index)] = index;

function sextet(text: string, index: number): number {
  const code = text.charCodeAt(index);
  return code < 128 ? (SEXTETS[code] ?? -1) : -1;
}

/** Standard Base64 with "=" padding to a multiple of four characters. */
export function encodeBase64(bytes: Uint8Array): string {
  let text = '';
  let index = 0;
  for (; index + 3 <= bytes.length; index += 3) {
    const group = ((bytes[index] ?? 0) << 16) | ((bytes[index + 1] ?? 0) << 8) | (bytes[index + 2] ?? 0);
    text +=
      ALPHABET.charAt(group >> 18) +
      ALPHABET.charAt((group >> 12) & 63) +
      ALPHABET.charAt((group >> 6) & 63) +
      ALPHABET.charAt(group & 63);
  }
  const left = bytes.length - index;
  if (left > 0) {
    const group = ((bytes[index] ?? 0) << 16) | ((bytes[index + 1] ?? 0) << 8);
    text += ALPHABET.charAt(group >> 18) + ALPHABET.charAt((group >> 12) & 63);
    text += left === 2 ? ALPHABET.charAt((group >> 6) & 63) + '=' : '==';
  }
  return text;
}

/**
 * Strict standard Base64: whole groups of four alphabet characters, the last of which may end in
 * "==" or "="; nothing else (no whitespace, no URL-safe letters, no missing or inner "=").
 * Leftover low bits before the padding are ignored, as other clients may leave them set.
 * Returns null for any text that breaks these rules. The bytes land at the start of `target` when
 * they fit there (the result is then a view of it), else in a new array.
 */
export function decodeBase64(text: string, target?: Uint8Array): Uint8Array | null {
  if (text.length % 4 !== 0) return null;
  const padding = text.endsWith('==') ? 2 : text.endsWith('=') ? 1 : 0;
  const size = (text.length / 4) * 3 - padding;
  const bytes = target !== undefined && size <= target.length ? target.subarray(0, size) : new Uint8Array(size);
  const fullGroupsEnd = padding === 0 ? text.length : text.length - 4;
  let out = 0;
  for (let index = 0; index < fullGroupsEnd; index += 4) {
    const a = sextet(text, index);
    const b = sextet(text, index + 1);
    const c = sextet(text, index + 2);
    const d = sextet(text, index + 3);
    if ((a | b | c | d) < 0) return null;
    const group = (a << 18) | (b << 12) | (c << 6) | d;
    bytes[out++] = group >> 16;
    bytes[out++] = group >> 8;
    bytes[out++] = group;
  }
  if (padding > 0) {
    const a = sextet(text, fullGroupsEnd);
    const b = sextet(text, fullGroupsEnd + 1);
    const c = padding === 1 ? sextet(text, fullGroupsEnd + 2) : 0;
    if ((a | b | c) < 0) return null;
    bytes[out++] = (a << 2) | (b >> 4);
    if (padding === 1) bytes[out] = (b << 4) | (c >> 2);
  }
  return bytes;
}
