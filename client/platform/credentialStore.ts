/** The two secrets the interface keeps; nothing else may enter the credential store. */
export type SecretName = 'secretKey' | 'autoLoginPassword';

export const SECRET_NAMES: readonly SecretName[] = ['secretKey', 'autoLoginPassword'];

/**
 * The protected per-user store for secrets. Reads are synchronous from a snapshot loaded before
 * the interface mounts; every change is written through to where the secrets persist.
 */
export interface CredentialStore {
  get(name: SecretName): string | null;
  set(name: SecretName, value: string): void;
  remove(name: SecretName): void;
  /** Settles once every change made so far has been written (or has failed and been logged). */
  settled(): Promise<void>;
}

/** Where secrets persist, such as the system keyring behind the desktop host's bridge. */
export interface CredentialBackend {
  /** The stored secrets, absent ones left out; rejects when no credential service answers. */
  load(): Promise<Partial<Record<SecretName, string>>>;
  /** Stores `value` under `name`, or deletes the entry when `value` is null. */
  write(name: SecretName, value: string | null): Promise<void>;
}

export const MEMORY_ONLY_NOTICE =
  'No credential store available: secrets are kept in memory only and forgotten when the page closes';

/**
 * Loads the secrets from `backend` for synchronous reads. Without a backend, or when it does not
 * answer, secrets live in memory for the page's life and one console line says so.
 */
export async function loadCredentialStore(backend?: CredentialBackend): Promise<CredentialStore> {
  try {
    if (backend !== undefined) return snapshotStore(await backend.load(), writeThrough(backend));
    console.log(MEMORY_ONLY_NOTICE);
  } catch (failure) {
    console.log(MEMORY_ONLY_NOTICE, failure);
  }
  return snapshotStore({}, inMemory);
}

interface Persistence {
  readonly persist: (name: SecretName, value: string | null) => void;
  readonly settled: () => Promise<void>;
}

const inMemory: Persistence = { persist: () => undefined, settled: () => Promise.resolve() };

function snapshotStore(
  loaded: Partial<Record<SecretName, string>>,
  { persist, settled }: Persistence,
): CredentialStore {
  const snapshot = new Map<SecretName, string>();
  for (const name of SECRET_NAMES) {
    const value = loaded[name];
    if (value !== undefined) snapshot.set(name, value);
  }
  return {
    get: (name) => snapshot.get(name) ?? null,
    set: (name, value) => {
      snapshot.set(name, value);
      persist(name, value);
    },
    remove: (name) => {
      snapshot.delete(name);
      persist(name, null);
    },
    settled,
  };
}

function writeThrough(backend: CredentialBackend): Persistence {
  let previous = Promise.resolve();
  return {
    persist: (name, value) => {
      // One write at a time, in call order: a set followed by a remove must not land the other way round.
      previous = previous
        .then(() => backend.write(name, value))
        .catch((failure: unknown) => {
          console.error(`Could not save "${name}" in the credential store:`, failure);
        });
    },
    settled: () => previous,
  };
}
