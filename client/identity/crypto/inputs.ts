import { decodeBase64 } from './base64';
import { CryptoInputError } from './errors';

/** `value` itself, if it is text; callers hand over whatever arrived from the relay or the store. */
export function requireText(value: unknown, what: string): string {
  if (typeof value !== 'string') throw new CryptoInputError(`${what} is not text`);
  return value;
}

export interface DecodeOptions {
  /** The exact number of bytes the argument must have. */
  readonly length?: number;
  /** Where to decode when the bytes fit, as decodeBase64 does. */
  readonly into?: Uint8Array;
}

/** The bytes of a Base64 argument. */
export function decodeArgument(value: unknown, what: string, { length, into }: DecodeOptions = {}): Uint8Array {
  const bytes = decodeBase64(requireText(value, what), into);
  if (bytes === null) throw new CryptoInputError(`${what} is not valid Base64`);
  if (length !== undefined && bytes.length !== length) {
    throw new CryptoInputError(`${what} must be ${String(length)} bytes, not ${String(bytes.length)}`);
  }
  return bytes;
}
