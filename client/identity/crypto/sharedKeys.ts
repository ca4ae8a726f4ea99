import { decodeArgument } from './inputs';
import { KEY_BYTES } from './sizes';
import { readySodium } from './sodium';

// Own secret key text -> peer public key text -> shared key, for the page's life. The key
// agreement is the costly part of a box, and a history holds many messages of the same pair.
const sharedKeys = new Map<string, Map<string, Uint8Array>>();

/**
 * The crypto_box shared key of a peer's public key and one's own secret key, the same from either
 * end; null when libsodium refuses the pair (a public key of low order). Malformed keys throw
 * CryptoInputError and are never cached.
 */
export function sharedKeyOf(peerPublicKey: string, ownSecretKey: string): Uint8Array | null {
  const cached = sharedKeys.get(ownSecretKey)?.get(peerPublicKey);
  if (cached !== undefined) return cached;

  const publicKey = decodeArgument(peerPublicKey, 'Public key', { length: KEY_BYTES });
  const secretKey = decodeArgument(ownSecretKey, 'Secret key', { length: KEY_BYTES });
  const sodium = readySodium();
  let shared: Uint8Array;
  try {
    shared = sodium.crypto_box_beforenm(publicKey, secretKey);
  } catch {
    return null;
  }
  let peers = sharedKeys.get(ownSecretKey);
  if (peers === undefined) {
    peers = new Map();
    sharedKeys.set(ownSecretKey, peers);
  }
  peers.set(peerPublicKey, shared);
  return shared;
}
