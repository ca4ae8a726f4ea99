import type { DirectState } from './directState';

/**
 * The composer moves from the selected recipient's draft to `peer`'s: the text typed for the one
 * is kept for when they are selected again, and an empty one is not kept at all.
 */
export function switchDraft(state: DirectState, peer: string): Pick<DirectState, 'composerText' | 'drafts'> {
  const drafts = new Map(state.drafts);
  const previous = state.selectedRecipient;
  if (previous !== null && state.composerText !== '') drafts.set(previous, state.composerText);
  const composerText = drafts.get(peer) ?? '';
  drafts.delete(peer);
  return { composerText, drafts };
}

/** Every unsent draft, the composer's included. */
export function unsentDrafts(state: DirectState): ReadonlyMap<string, string> {
  const { drafts, selectedRecipient, composerText } = state;
  if (selectedRecipient === null || composerText === '') return drafts;
  return new Map(drafts).set(selectedRecipient, composerText);
}

/**
 * One signed-in user's unsent drafts, held above the view that each socket builds afresh, so that
 * a reconnection keeps them.
 */
export class HeldDrafts {
  #drafts: ReadonlyMap<string, string> = new Map();

  /** What the next view starts with. */
  get drafts(): ReadonlyMap<string, string> {
    return this.#drafts;
  }

  /** Holds the view's drafts as they are now. */
  keep(state: DirectState): void {
    this.#drafts = unsentDrafts(state);
  }

  clear(): void {
    this.#drafts = new Map();
  }
}
