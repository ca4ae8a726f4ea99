import { showAlert } from '../platform/dialogs';
import type { AuthSubmission, RecoveryReport } from './authSubmission';
import { type KeyStores, generateKeyPair, storeKeys, wrapPrivateKey } from './crypto';

/** What the login form holds when it is submitted; names and passwords exactly as typed. */
export interface LoginForm {
  readonly username: string;
  readonly password: string;
  readonly isRegister: boolean;
}

/**
 * Turns a submitted form into what the root sends. A registration makes and stores this machine's
 * new key pair first; a login carries how its key recovery is told to the user.
 */
export function submitLoginForm({ username, password, isRegister }: LoginForm, stores: KeyStores): AuthSubmission {
  // Written first: a registration's wrapping is salted with this entry.
  stores.plain.set('username', username);
  if (!isRegister) {
    const knownPublicKey = stores.plain.get('publicKey');
    return { isRegister: false, username, password, report: formRecovery, knownPublicKey, remember: true };
  }

  const { publicKey, secretKey } = generateKeyPair();
  const { encryptedKey, nonce } = wrapPrivateKey(secretKey, password, stores.plain);
  storeKeys(publicKey, secretKey, stores);
  console.log('New keys generated and stored; the private key is encrypted for backup on the relay');
  return { isRegister: true, username, password, publicKey, secretKey, encryptedKey, keyNonce: nonce };
}

const formRecovery: RecoveryReport = {
  opening: () => {
    console.log('Decrypting private key from server...');
  },
  failed: (failure) => {
    console.error('Private key recovery failed:', failure);
    showAlert('Failed to decrypt your keys. Did you change your password?');
  },
};
