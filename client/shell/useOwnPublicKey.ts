import { useMemo } from 'react';
import { derivePublicKey, loadKeys } from '../identity/crypto';
import { useStores } from '../identity/storesContext';

/** The signed-in user's public key: the stored one, or else the one its stored secret key gives. */
export function useOwnPublicKey(): string | null {
  const { publicKey, secretKey } = loadKeys(useStores());
  return useMemo(() => {
    if (publicKey !== null || secretKey === null) return publicKey;
    try {
      return derivePublicKey(secretKey);
    } catch {
      return null;
    }
  }, [publicKey, secretKey]);
}
