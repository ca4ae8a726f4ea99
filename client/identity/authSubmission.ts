import { openSecretKey, unwrapPrivateKey } from './crypto';

/** The wrapped copy of the own secret key in a sign-in reply, as the reply carries it. */
export interface WrappedCopy {
  readonly encryptedPrivateKey?: string;
  readonly keyNonce?: string;
  readonly publicKey?: string;
}

/**
 * Recovers the own secret key from a sign-in reply's wrapped copy: the Base64 key, or null when
 * the reply carries none or it does not open.
 */
export type UnwrapStep = (copy: WrappedCopy) => string | null;

/** Opens a wrapped copy that is there; throws when it does not open. */
export type KeyOpener = (encryptedPrivateKey: string, keyNonce: string, publicKey: string | undefined) => string;

/** How a login tells of its key recovery: the console lines and alerts of where it came from. */
export interface RecoveryReport {
  readonly opening: () => void;
  readonly failed: (failure: unknown) => void;
}

/** What the login form and the remembered credentials hand the root. */
export type AuthSubmission =
  | {
      readonly isRegister: true;
      readonly username: string;
      readonly password: string;
      /** The new key pair, already stored on this machine. */
      readonly publicKey: string;
      readonly secretKey: string;
      /** The secret key wrapped under the password, for a relay that speaks only the base protocol. */
      readonly encryptedKey: string;
      readonly keyNonce: string;
    }
  | {
      readonly isRegister: false;
      readonly username: string;
      readonly password: string;
      readonly report: RecoveryReport;
      /** The public key stored on this machine, for a reply that lacks the account's own. */
      readonly knownPublicKey: string | null;
      /** Typed in the form: remembered for the next start once the relay has let it sign in. */
      readonly remember: boolean;
    };

/** The key recovery of a login: opens the wrapped copy with `open`, telling `report` of each try. */
export function unwrapStep(open: KeyOpener, report: RecoveryReport): UnwrapStep {
  return ({ encryptedPrivateKey, keyNonce, publicKey }) => {
    if (!encryptedPrivateKey || !keyNonce) return null;
    report.opening();
    try {
      return open(encryptedPrivateKey, keyNonce, publicKey);
    } catch (failure) {
      report.failed(failure);
      return null;
    }
  };
}

/** The base protocol's wrapping: the password, salted with the user name the login used. */
export const passwordOpener =
  (username: string, password: string): KeyOpener =>
  (encryptedPrivateKey, keyNonce) =>
    unwrapPrivateKey(encryptedPrivateKey, keyNonce, password, username);

/** The derived wrapping key, bound to the reply's public key or else the one this machine holds. */
export const derivedKeyOpener =
  (wrapKey: Uint8Array, knownPublicKey: string | null): KeyOpener =>
  (encryptedPrivateKey, keyNonce, publicKey) =>
    openSecretKey({ encryptedPrivateKey, keyNonce }, publicKey ?? knownPublicKey ?? '', wrapKey);
