// Derives one password's account keys off the page's thread; Argon2id's memory goes with the worker.
import { type AccountParams, deriveAccountKeys } from './accountKeys';
import { initCrypto } from './sodium';

/** What the page posts. */
export interface DerivationRequest {
  readonly password: string;
  readonly params: AccountParams;
}

/** What the worker posts back, once. */
export type DerivationReply =
  | { readonly authKey: string; readonly wrapKey: Uint8Array }
  | { readonly error: string };

// The worker's own global: its postMessage takes the transferred buffers second.
const scope = self as unknown as {
  onmessage: ((event: MessageEvent<DerivationRequest>) => void) | null;
  postMessage: (reply: DerivationReply, transfer: Transferable[]) => void;
};

scope.onmessage = ({ data }) => {
  void initCrypto()
    .then(() => {
      const { authKey, wrapKey } = deriveAccountKeys(data.password, data.params);
      scope.postMessage({ authKey, wrapKey }, [wrapKey.buffer]);
    })
    .catch((failure: unknown) => {
      scope.postMessage({ error: String(failure) }, []);
    });
};
