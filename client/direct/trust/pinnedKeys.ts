import type { KeyValueStore, PlainEntryName } from '../../platform/keyValueStore';

/** The key trusted for a peer: the first one seen, or the one the user accepted since. */
export interface PinnedKey {
  /** Base64 of the 32-byte public key. */
  readonly key: string;
  /** The user compared safety numbers with the peer and said so. */
  readonly verified: boolean;
}

/** Peer user name -> pinned key. */
export type PinnedKeys = ReadonlyMap<string, PinnedKey>;

export const noPinnedKeys: PinnedKeys = new Map();

const entryOf = (account: string): PlainEntryName => `pinnedKeys:${account}`;

function isPinnedKey(value: unknown): value is PinnedKey {
  if (typeof value !== 'object' || value === null) return false;
  const { key, verified } = value as Record<string, unknown>;
  return typeof key === 'string' && key !== '' && typeof verified === 'boolean';
}

/**
 * The pins kept in `text`; anything unreadable is left out, so a damaged entry costs only the pins
 * it damaged (those peers are pinned afresh at the next key seen).
 */
export function parsePinnedKeys(text: string | null): PinnedKeys {
  if (text === null) return noPinnedKeys;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return noPinnedKeys;
  }
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return noPinnedKeys;
  const pins = new Map<string, PinnedKey>();
  for (const [peer, value] of Object.entries(parsed)) {
    if (isPinnedKey(value)) pins.set(peer, { key: value.key, verified: value.verified });
  }
  return pins;
}

export function serialisePinnedKeys(pins: PinnedKeys): string {
  return JSON.stringify(Object.fromEntries(pins));
}

export function withPin(pins: PinnedKeys, peer: string, pin: PinnedKey): PinnedKeys {
  return new Map(pins).set(peer, pin);
}

export function loadPinnedKeys(store: KeyValueStore, account: string): PinnedKeys {
  return parsePinnedKeys(store.get(entryOf(account)));
}

/**
 * Writes one peer's pin into what is stored now, so that another window of the same account
 * loses none of the pins it wrote meanwhile.
 */
export function storePin(store: KeyValueStore, account: string, peer: string, pin: PinnedKey): void {
  store.set(entryOf(account), serialisePinnedKeys(withPin(loadPinnedKeys(store, account), peer, pin)));
}
