/**
 * Entries of the plain persistent store. The secrets have no name here, so the types alone keep
 * them out of web storage (they go to the credential store).
 */
export type PlainEntryName =
  | 'publicKey'
  | 'username'
  | 'autoLoginUsername'
  /** Set at sign-out until the keyring has let go of the remembered password. */
  | 'passwordToForget'
  | `pinnedKeys:${string}`
  | `protectedSignIn:${string}`;

/** The per-user persistent store for text values that are not secret. */
export interface KeyValueStore {
  get(name: PlainEntryName): string | null;
  set(name: PlainEntryName, value: string): void;
  remove(name: PlainEntryName): void;
}

/** The web view's local storage, which it keeps across runs. */
export function localKeyValueStore(storage: Storage = window.localStorage): KeyValueStore {
  return {
    get: (name) => storage.getItem(name),
    set: (name, value) => {
      storage.setItem(name, value);
    },
    remove: (name) => {
      storage.removeItem(name);
    },
  };
}
