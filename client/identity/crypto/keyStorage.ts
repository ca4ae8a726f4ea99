import type { CredentialStore } from '../../platform/credentialStore';
import type { KeyValueStore } from '../../platform/keyValueStore';

/** Where the own key pair is kept: the public key in the plain store, the secret key as a secret. */
export interface KeyStores {
  readonly plain: KeyValueStore;
  readonly secrets: CredentialStore;
}

/** The stored key pair; null for an entry never written. Neither key is checked. */
export interface StoredKeys {
  readonly publicKey: string | null;
  readonly secretKey: string | null;
}

export function storeKeys(publicKey: string, secretKey: string, stores: KeyStores): void {
  stores.plain.set('publicKey', publicKey);
  stores.secrets.set('secretKey', secretKey);
}

export function loadKeys(stores: KeyStores): StoredKeys {
  return { publicKey: stores.plain.get('publicKey'), secretKey: stores.secrets.get('secretKey') };
}
