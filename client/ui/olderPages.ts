/**
 * How far back a shown history can still reach. The relay sends the newest messages of a list; a
 * relay that pages says whether older ones exist, and answers a request for the page before a
 * given id. The direct conversations and the channels keep one of these per list they show.
 */
export interface OlderPages {
  /** The last reply for the list said messages older than its first one exist. */
  readonly hasOlder: boolean;
  /** The `beforeId` of the page asked for and not answered yet; one at a time. */
  readonly askedBefore: number | null;
}

/** A list no relay has said anything older about: nothing is ever asked for it. */
export const noOlderPages: OlderPages = { hasOlder: false, askedBefore: null };

/** The paging fields of a history reply; a relay that does not page sends neither. */
export interface PageFields {
  readonly hasOlder?: boolean;
  readonly beforeId?: number | string;
}

/** The oldest id held, as a request's `beforeId`; ids arrive as numbers or as their text. */
function asBeforeId(oldestId: number | string | undefined): number | null {
  if (oldestId === undefined || oldestId === '') return null;
  const id = Number(oldestId);
  return Number.isSafeInteger(id) ? id : null;
}

/**
 * The `beforeId` of the page to ask for now, or null: only when the relay said there is one, none
 * is awaited, and the list holds a message to ask before.
 */
export function pageToAsk(pages: OlderPages, oldestId: number | string | undefined): number | null {
  if (!pages.hasOlder || pages.askedBefore !== null) return null;
  return asBeforeId(oldestId);
}

export const askedFor = (pages: OlderPages, beforeId: number): OlderPages => ({ ...pages, askedBefore: beforeId });

/**
 * An ERROR names no request, so one that arrives while a page is awaited counts as its refusal: the
 * list may ask again at the reader's next scroll instead of waiting for an answer that never comes.
 */
export const pageRefused = (pages: OlderPages): OlderPages =>
  pages.askedBefore === null ? pages : { ...pages, askedBefore: null };

/** What a history reply does to its list, and where the list's paging stands after it. */
export interface PageOutcome {
  readonly kind: 'replace' | 'prepend' | 'drop';
  readonly pages: OlderPages;
}

/**
 * A reply without `beforeId` replaces the list and starts its paging afresh. A page goes in front
 * only when it is for the list shown and its `beforeId` is the oldest id held: anything else came
 * too late for the list as it is now, and is dropped; if the list shown awaited it, the next one
 * can be asked.
 */
export function receivePage(
  pages: OlderPages,
  reply: PageFields,
  shown: boolean,
  oldestId: number | string | undefined,
): PageOutcome {
  const settled: OlderPages = { hasOlder: reply.hasOlder === true, askedBefore: null };
  if (reply.beforeId === undefined) return { kind: 'replace', pages: settled };
  if (!shown) return { kind: 'drop', pages };
  const beforeId = asBeforeId(reply.beforeId);
  if (beforeId !== null && beforeId === asBeforeId(oldestId)) return { kind: 'prepend', pages: settled };
  const answered = beforeId !== null && pages.askedBefore === beforeId;
  return { kind: 'drop', pages: answered ? { ...pages, askedBefore: null } : pages };
}
