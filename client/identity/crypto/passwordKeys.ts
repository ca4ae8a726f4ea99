import type { KeyValueStore } from '../../platform/keyValueStore';
import { encodeBase64 } from './base64';
import { PrivateKeyUnwrapError } from './errors';
import { decodeArgument, requireText } from './inputs';
import { KEY_BYTES, NONCE_BYTES } from './sizes';
import { readySodium } from './sodium';
import { utf8Bytes } from './text';

// Salts the wrapping when no user name is stored; unwrapping then has to be given it explicitly.
const FALLBACK_SALT = 'harvest-moon';

/** A secret key sealed under a password-derived key, as the relay keeps it, in Base64. */
export interface WrappedKey {
  readonly encryptedKey: string;
  readonly nonce: string;
}

/**
 * The first 32 bytes of SHA-512 over the UTF-8 bytes of password and salt joined. Other clients
 * derive it this way, so wrapped keys move between them; it is not a slow password hash.
 */
export function derivePasswordKey(password: string, salt: string): Uint8Array {
  const joined = requireText(password, 'Password') + requireText(salt, 'Salt');
  return readySodium().crypto_hash(utf8Bytes(joined)).slice(0, KEY_BYTES);
}

/**
 * Seals the secret key's bytes with crypto_secretbox under the password, salted with the stored
 * user name (or FALLBACK_SALT when there is none). Throws CryptoInputError for invalid Base64.
 */
export function wrapPrivateKey(secretKey: string, password: string, plainStore: KeyValueStore): WrappedKey {
  const secretKeyBytes = decodeArgument(secretKey, 'Secret key');
  const storedName = plainStore.get('username');
  const key = derivePasswordKey(password, storedName === null || storedName === '' ? FALLBACK_SALT : storedName);
  const sodium = readySodium();
  const nonce = sodium.randombytes_buf(NONCE_BYTES);
  const sealed = sodium.crypto_secretbox_easy(secretKeyBytes, nonce, key);
  sodium.memzero(key);
  return { encryptedKey: encodeBase64(sealed), nonce: encodeBase64(nonce) };
}

/**
 * Opens a wrapped secret key with the password and exactly the salt given (no fallback here).
 * Throws PrivateKeyUnwrapError when it does not open and CryptoInputError for malformed arguments.
 */
export function unwrapPrivateKey(encryptedKey: string, nonce: string, password: string, salt: string): string {
  const sealed = decodeArgument(encryptedKey, 'Wrapped key');
  const nonceBytes = decodeArgument(nonce, 'Nonce', { length: NONCE_BYTES });
  const key = derivePasswordKey(password, salt);
  const sodium = readySodium();
  let opened: Uint8Array;
  try {
    opened = sodium.crypto_secretbox_open_easy(sealed, nonceBytes, key);
  } catch {
    // Too short, or the tag does not verify.
    throw new PrivateKeyUnwrapError();
  } finally {
    sodium.memzero(key);
  }
  return encodeBase64(opened);
}
