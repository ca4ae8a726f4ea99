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
