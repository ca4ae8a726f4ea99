import { decodeBase64 } from './base64';
import { decodeArgument } from './inputs';
import { KEY_BYTES } from './sizes';
import { readySodium } from './sodium';
import { utf8Bytes } from './text';

// Any scalar will do: libsodium clamps it to a multiple of the cofactor, so the product is the
// identity exactly when the point lies in the small subgroup.
const PROBE_SCALAR = new Uint8Array(KEY_BYTES).fill(0x5a);

/**
 * Whether `publicKey` can seal a message: 32 bytes of standard Base64 and not a point of low order
 * (whose shared key is the same for everyone, so anyone could read the box).
 */
export function isUsablePublicKey(publicKey: string): boolean {
  const bytes = decodeBase64(publicKey);
  if (bytes?.length !== KEY_BYTES) return false;
  try {
    readySodium().crypto_scalarmult(PROBE_SCALAR, bytes);
    return true;
  } catch {
    return false;
  }
}

const CONTEXT = utf8Bytes('velto-safety-number-v1');
const GROUPS = 12;
const GROUP_BYTES = 5;

function compareBytes(a: Uint8Array, b: Uint8Array): number {
  for (let index = 0; index < a.length; index++) {
    const difference = (a[index] ?? 0) - (b[index] ?? 0);
    if (difference !== 0) return difference;
  }
  return 0;
}

/**
 * The digits two users compare to know they hold each other's keys: twelve groups of five, the same
 * whichever key comes first. Throws CryptoInputError unless both keys are 32 bytes of Base64.
 */
export function safetyNumber(oneKey: string, otherKey: string): readonly string[] {
  const [first, second] = [oneKey, otherKey]
    .map((key) => decodeArgument(key, 'Public key', { length: KEY_BYTES }))
    .sort(compareBytes) as [Uint8Array, Uint8Array];
  const input = new Uint8Array(CONTEXT.length + 2 * KEY_BYTES);
  input.set(CONTEXT);
  input.set(first, CONTEXT.length);
  input.set(second, CONTEXT.length + KEY_BYTES);
  const digest = readySodium().crypto_hash(input);

  const groups: string[] = [];
  for (let group = 0; group < GROUPS; group++) {
    // 40 bits stay exact in a double.
    let value = 0;
    for (const byte of digest.subarray(group * GROUP_BYTES, (group + 1) * GROUP_BYTES)) value = value * 256 + byte;
    groups.push(String(value % 100_000).padStart(5, '0'));
  }
  return groups;
}
