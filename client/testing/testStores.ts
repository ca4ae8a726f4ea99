// For tests: the stores of the key operations, in memory and open to inspection.
import { loadCredentialStore } from '../platform/credentialStore';
import type { KeyValueStore, PlainEntryName } from '../platform/keyValueStore';
import type { KeyStores } from '../identity/crypto/keyStorage';

export interface InspectableKeyValueStore extends KeyValueStore {
  readonly entries: Map<PlainEntryName, string>;
}

export function memoryKeyValueStore(initial: Partial<Record<PlainEntryName, string>> = {}): InspectableKeyValueStore {
  const entries = new Map(Object.entries(initial) as [PlainEntryName, string][]);
  return {
    entries,
    get: (name) => entries.get(name) ?? null,
    set: (name, value) => {
      entries.set(name, value);
    },
    remove: (name) => {
      entries.delete(name);
    },
  };
}

/** A fresh client's stores: nothing written yet, secrets in memory only. */
export async function freshKeyStores(): Promise<KeyStores & { readonly plain: InspectableKeyValueStore }> {
  return { plain: memoryKeyValueStore(), secrets: await loadCredentialStore() };
}
