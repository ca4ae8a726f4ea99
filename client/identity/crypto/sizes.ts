/** Curve25519 public and secret keys, and the crypto_secretbox key. */
export const KEY_BYTES = 32;
/** crypto_box and crypto_secretbox nonces. */
export const NONCE_BYTES = 24;
