import { encodeBase64 } from './base64';
import { openSealed } from './boxOpening';
import { CryptoInputError } from './errors';
import { decodeArgument, requireText } from './inputs';
import { sharedKeyOf } from './sharedKeys';
import { KEY_BYTES, NONCE_BYTES } from './sizes';
import { readySodium } from './sodium';
import { utf8Bytes } from './text';

/** A Curve25519 key pair, each key the Base64 text of 32 bytes. */
export interface KeyPair {
  readonly publicKey: string;
  readonly secretKey: string;
}

/** A sealed direct message as it travels: the box (tag first) and its nonce, in Base64. */
export interface SealedMessage {
  readonly ciphertext: string;
  readonly nonce: string;
}

export function generateKeyPair(): KeyPair {
  const { publicKey, privateKey } = readySodium().crypto_box_keypair();
  return { publicKey: encodeBase64(publicKey), secretKey: encodeBase64(privateKey) };
}

/** The public half of a secret key. Throws CryptoInputError unless it is 32 bytes of Base64. */
export function derivePublicKey(secretKey: string): string {
  const secretKeyBytes = decodeArgument(secretKey, 'Secret key', { length: KEY_BYTES });
  return encodeBase64(readySodium().crypto_scalarmult_base(secretKeyBytes));
}

/**
 * Seals `text` as its UTF-8 bytes under a fresh nonce; the box is the one crypto_box_easy makes.
 * Throws CryptoInputError for text that is not text or keys that are not 32 bytes of Base64.
 */
export function encryptDirectMessage(text: string, recipientPublicKey: string, ownSecretKey: string): SealedMessage {
  const plaintext = utf8Bytes(requireText(text, 'Message text'));
  const key = sharedKeyOf(recipientPublicKey, ownSecretKey);
  if (key === null) throw new CryptoInputError('Public key cannot be used for sealing');
  const sodium = readySodium();
  const nonce = sodium.randombytes_buf(NONCE_BYTES);
  return {
    ciphertext: encodeBase64(sodium.crypto_box_easy_afternm(plaintext, nonce, key)),
    nonce: encodeBase64(nonce),
  };
}

/**
 * Opens a box sealed between this user and `peerPublicKey`'s owner, in either direction, as
 * crypto_box_open_easy does. Throws DecryptionFailedError when it does not open and
 * CryptoInputError for malformed arguments.
 */
export function decryptDirectMessage(
  ciphertext: string,
  nonce: string,
  peerPublicKey: string,
  ownSecretKey: string,
): string {
  return openSealed(ciphertext, nonce, peerPublicKey, ownSecretKey);
}
