/** Curve25519 public and secret keys, and the crypto_secretbox key. */
export const KEY_BYTES = 32;
/** crypto_box and crypto_secretbox nonces. */
export const NONCE_BYTES = 24;
/** The authentication tag in front of every crypto_box and crypto_secretbox box. */
export const MAC_BYTES = 16;
