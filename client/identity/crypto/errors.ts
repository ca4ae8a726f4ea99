/**
 * Input that cannot be used: not text, invalid Base64, or a key or nonce of the wrong length.
 * Its message names the argument, never its value, since keys pass through here.
 */
export class CryptoInputError extends Error {
  override readonly name = 'CryptoInputError';
}

/** A direct message that does not open with the given keys, or was damaged on the way. */
export class DecryptionFailedError extends Error {
  override readonly name = 'DecryptionFailedError';

  constructor() {
    super('Decryption failed');
  }
}

/** A wrapped secret key that does not open: wrong password, wrong salt, or damaged. */
export class PrivateKeyUnwrapError extends Error {
  override readonly name = 'PrivateKeyUnwrapError';

  constructor() {
    super('Failed to decrypt private key - wrong password?');
  }
}
