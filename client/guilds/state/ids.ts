import type { Id } from '../../relay/protocol';

/**
 * The one form in which ids are compared and used as keys. The relay writes some ids as numbers
 * in one message and as text in another; both name the same thing.
 */
export const idKey = (id: Id): string => String(id);

export const sameId = (a: Id, b: Id): boolean => idKey(a) === idKey(b);

/** Equality where either side may be unset; unset equals only unset. */
export const sameOptionalId = (a: Id | null, b: Id | null): boolean =>
  a === null || b === null ? a === b : sameId(a, b);
