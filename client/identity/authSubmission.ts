import { unwrapPrivateKey } from './crypto';

/**
 * Recovers the own secret key from a sign-in reply's wrapped copy: the Base64 key, or null when
 * the reply carries none or it does not open.
 */
export type UnwrapStep = (encryptedPrivateKey: string | undefined, keyNonce: string | undefined) => string | null;

/** What the login form hands the root: a registration with its new keys, or a login with its key recovery. */
export type AuthSubmission =
  | {
      readonly isRegister: true;
      readonly username: string;
      readonly password: string;
      readonly publicKey: string;
      readonly encryptedKey: string;
      readonly keyNonce: string;
    }
  | {
      readonly isRegister: false;
      readonly username: string;
      readonly password: string;
      readonly unwrap: UnwrapStep;
    };

/**
 * The key recovery of a login: opens the wrapped key with the password, salted with the user name
 * the login used. A key that does not open goes to `onFailure` and yields null.
 */
export function unwrapStep(
  username: string,
  password: string,
  onFailure: (failure: unknown) => void,
  beforeUnwrap: () => void = () => undefined,
): UnwrapStep {
  return (encryptedPrivateKey, keyNonce) => {
    if (!encryptedPrivateKey || !keyNonce) return null;
    beforeUnwrap();
    try {
      return unwrapPrivateKey(encryptedPrivateKey, keyNonce, password, username);
    } catch (failure) {
      onFailure(failure);
      return null;
    }
  };
}
