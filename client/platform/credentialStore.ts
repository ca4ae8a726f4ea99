import { type Clock, systemClock } from './clock';

/** The two secrets the interface keeps; nothing else may enter the credential store. */
export type SecretName = 'secretKey' | 'autoLoginPassword';

export const SECRET_NAMES: readonly SecretName[] = ['secretKey', 'autoLoginPassword'];

/** How often a removal that did not reach the backend is tried again. */
export const REMOVAL_RETRY_MS = 5000;

/** A removal's way to the backend. */
export interface Removal {
  /** Whether the first try reached the backend (true at once where there is none). */
  readonly firstTry: Promise<boolean>;
  /** Settles once the entry is gone there, or a later value of the name has replaced it there. */
  readonly finished: Promise<void>;
}

/**
 * The protected per-user store for secrets. Reads are synchronous from a snapshot loaded before
 * the interface mounts; every change is written through to where the secrets persist.
 */
export interface CredentialStore {
  get(name: SecretName): string | null;
  set(name: SecretName, value: string): void;
  /**
   * Forgets `name` here and in the backend, there even when it could not be loaded: an entry of an
   * earlier run may wait there. A failed removal is tried again every REMOVAL_RETRY_MS.
   */
  remove(name: SecretName): Removal;
  /** Settles once every change made so far has been tried (or has failed and been logged). */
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
 * answer, secrets live in memory for the page's life and one console line says so; removals
 * still go to a backend that did not answer, as it may answer later.
 */
export async function loadCredentialStore(backend?: CredentialBackend, clock: Clock = systemClock): Promise<CredentialStore> {
  if (backend === undefined) {
    console.log(MEMORY_ONLY_NOTICE);
    return snapshotStore({}, inMemory);
  }
  try {
    return snapshotStore(await backend.load(), writeThrough(backend, clock, true));
  } catch (failure) {
    console.log(MEMORY_ONLY_NOTICE, failure);
    return snapshotStore({}, writeThrough(backend, clock, false));
  }
}

interface Persistence {
  readonly store: (name: SecretName, value: string) => void;
  readonly remove: (name: SecretName) => Removal;
  readonly settled: () => Promise<void>;
}

const inMemory: Persistence = {
  store: () => undefined,
  remove: () => ({ firstTry: Promise.resolve(true), finished: Promise.resolve() }),
  settled: () => Promise.resolve(),
};

function snapshotStore(loaded: Partial<Record<SecretName, string>>, persistence: Persistence): CredentialStore {
  const snapshot = new Map<SecretName, string>();
  for (const name of SECRET_NAMES) {
    const value = loaded[name];
    if (value !== undefined) snapshot.set(name, value);
  }
  return {
    get: (name) => snapshot.get(name) ?? null,
    set: (name, value) => {
      snapshot.set(name, value);
      persistence.store(name, value);
    },
    remove: (name) => {
      snapshot.delete(name);
      return persistence.remove(name);
    },
    settled: persistence.settled,
  };
}

/** Writes to `backend`, the values too when `keepsValues` (it loaded), else only the removals. */
function writeThrough(backend: CredentialBackend, clock: Clock, keepsValues: boolean): Persistence {
  let previous = Promise.resolve();
  // Counts the writes of each name, so that a removal being retried sees a later value replace it.
  const writes = new Map<SecretName, number>();
  const count = (name: SecretName): number => {
    const next = (writes.get(name) ?? 0) + 1;
    writes.set(name, next);
    return next;
  };

  // One write at a time, in call order: a set followed by a remove must not land the other way round.
  const write = (name: SecretName, value: string | null, report: boolean): Promise<boolean> => {
    const written = previous
      .then(() => backend.write(name, value))
      .then(
        () => true,
        (failure: unknown) => {
          if (report) console.error(`Could not ${value === null ? 'remove' : 'save'} "${name}" in the credential store:`, failure);
          return false;
        },
      );
    previous = written.then(() => undefined);
    return written;
  };

  const remove = (name: SecretName): Removal => {
    const removal = count(name);
    const replaced = () => writes.get(name) !== removal;
    const firstTry = write(name, null, true);
    const finished = new Promise<void>((resolve) => {
      const retryUnlessDone = (landed: boolean) => {
        if (landed || replaced()) {
          resolve();
          return;
        }
        clock.schedule(() => {
          if (replaced()) resolve();
          else void write(name, null, false).then(retryUnlessDone);
        }, REMOVAL_RETRY_MS);
      };
      void firstTry.then(retryUnlessDone);
    });
    return { firstTry, finished };
  };

  return {
    store: (name, value) => {
      if (!keepsValues) return;
      count(name);
      void write(name, value, true);
    },
    remove,
    settled: () => previous,
  };
}
