import { acceptableParams } from '../../relay/protocol';
import { encodeBase64 } from './base64';
import { CryptoInputError, PrivateKeyUnwrapError } from './errors';
import { decodeArgument, requireText } from './inputs';
import { KEY_BYTES, NONCE_BYTES } from './sizes';
import { readySodium } from './sodium';
import { utf8Bytes } from './text';

/** crypto_pwhash's salt. */
export const SALT_BYTES = 16;
/** A wrapped secret key: the 32 key bytes and the Poly1305 tag. */
export const WRAPPED_KEY_BYTES = 48;

/** The Argon2id settings of an account: what the relay keeps with it and hands back before a sign-in. */
export interface AccountParams {
  /** Base64 of SALT_BYTES bytes. */
  readonly salt: string;
  readonly opsLimit: number;
  /** In bytes. */
  readonly memLimit: number;
}

// libsodium's "moderate" Argon2id: about a second for one sign-in on a desktop.
export const DEFAULT_OPS_LIMIT = 3;
export const DEFAULT_MEM_LIMIT = 256 * 1024 * 1024;

/** A new account's settings: a fresh random salt and the default cost. */
export function freshAccountParams(): AccountParams {
  const salt = readySodium().randombytes_buf(SALT_BYTES);
  return { salt: encodeBase64(salt), opsLimit: DEFAULT_OPS_LIMIT, memLimit: DEFAULT_MEM_LIMIT };
}

/** What the password yields: the relay's proof of it, and the key that never leaves this machine. */
export interface AccountKeys {
  /** Base64 of 32 bytes; the one value the relay receives. */
  readonly authKey: string;
  readonly wrapKey: Uint8Array;
}

/**
 * Argon2id over the password's UTF-8 bytes: 64 bytes, the first half the auth key and the second
 * the wrapping key. Throws CryptoInputError for settings out of range or a malformed salt.
 */
export function deriveAccountKeys(password: string, params: AccountParams): AccountKeys {
  const passwordBytes = utf8Bytes(requireText(password, 'Password'));
  const salt = decodeArgument(params.salt, 'Salt', { length: SALT_BYTES });
  if (!acceptableParams(params.opsLimit, params.memLimit)) {
    throw new CryptoInputError('Key derivation settings are out of range');
  }
  const sodium = readySodium();
  const master = sodium.crypto_pwhash(
    2 * KEY_BYTES,
    passwordBytes,
    salt,
    params.opsLimit,
    params.memLimit,
    sodium.crypto_pwhash_ALG_ARGON2ID13,
  );
  const keys = { authKey: encodeBase64(master.subarray(0, KEY_BYTES)), wrapKey: master.slice(KEY_BYTES) };
  sodium.memzero(master);
  sodium.memzero(passwordBytes);
  return keys;
}

/** The secret key sealed for the relay to keep, in Base64. */
export interface SealedSecretKey {
  readonly encryptedPrivateKey: string;
  readonly keyNonce: string;
}

/**
 * XChaCha20-Poly1305 of the secret key under the wrapping key, bound to the public key (the
 * additional data), with a fresh nonce. Throws CryptoInputError for keys that are not 32 bytes.
 */
export function sealSecretKey(secretKey: string, publicKey: string, wrapKey: Uint8Array): SealedSecretKey {
  const secretKeyBytes = decodeArgument(secretKey, 'Secret key', { length: KEY_BYTES });
  const publicKeyBytes = decodeArgument(publicKey, 'Public key', { length: KEY_BYTES });
  const sodium = readySodium();
  const nonce = sodium.randombytes_buf(NONCE_BYTES);
  const sealed = sodium.crypto_aead_xchacha20poly1305_ietf_encrypt(
    secretKeyBytes,
    publicKeyBytes,
    null,
    nonce,
    requireKey(wrapKey),
  );
  sodium.memzero(secretKeyBytes);
  return { encryptedPrivateKey: encodeBase64(sealed), keyNonce: encodeBase64(nonce) };
}

/**
 * Opens a sealed secret key. Throws PrivateKeyUnwrapError when it does not open (another password,
 * another public key, or damaged) and CryptoInputError for malformed arguments.
 */
export function openSecretKey(sealed: SealedSecretKey, publicKey: string, wrapKey: Uint8Array): string {
  const box = decodeArgument(sealed.encryptedPrivateKey, 'Wrapped key', { length: WRAPPED_KEY_BYTES });
  const nonce = decodeArgument(sealed.keyNonce, 'Nonce', { length: NONCE_BYTES });
  const publicKeyBytes = decodeArgument(publicKey, 'Public key', { length: KEY_BYTES });
  const sodium = readySodium();
  let opened: Uint8Array;
  try {
    opened = sodium.crypto_aead_xchacha20poly1305_ietf_decrypt(null, box, publicKeyBytes, nonce, requireKey(wrapKey));
  } catch {
    throw new PrivateKeyUnwrapError();
  }
  const secretKey = encodeBase64(opened);
  sodium.memzero(opened);
  return secretKey;
}

function requireKey(wrapKey: Uint8Array): Uint8Array {
  if (wrapKey.length !== KEY_BYTES) throw new CryptoInputError(`Wrapping key must be ${String(KEY_BYTES)} bytes`);
  return wrapKey;
}
