import type { Id, RelayMessageOf } from '../../relay/protocol';
import { type PageOutcome, askedFor, noOlderPages, pageRefused, pageToAsk, receivePage } from '../../ui/olderPages';
import { inConversationWith } from '../messageEntry';
import type { DirectState, DirectUpdate } from './directState';

/** The id of the open conversation's oldest entry held, if it holds any. */
function oldestShownId(state: DirectState): Id | undefined {
  const peer = state.activeConvo;
  return peer === null ? undefined : state.messages.find((entry) => inConversationWith(entry, peer))?.id;
}

/** Asks for the page before the open conversation's oldest message, when the relay said there is one. */
export function askOlderMessages(state: DirectState): DirectUpdate {
  const peer = state.activeConvo;
  const beforeId = pageToAsk(state.olderPages, oldestShownId(state));
  if (peer === null || beforeId === null) return { state, effects: [] };
  return {
    state: { ...state, olderPages: askedFor(state.olderPages, beforeId) },
    effects: [{ kind: 'send', request: { type: 'FETCH_MSGS', withUser: peer, beforeId } }],
  };
}

/**
 * Whether a history replaces the entries held, goes in front of them, or is dropped. A first page
 * for a conversation that is no longer open still replaces them, as it always has, but what it says
 * about older messages is not the open conversation's.
 */
export function historyOutcome(state: DirectState, reply: RelayMessageOf<'HISTORY'>): PageOutcome {
  const shown = state.activeConvo !== null && reply.withUser === state.activeConvo;
  const outcome = receivePage(state.olderPages, reply, shown, oldestShownId(state));
  const forAnother = reply.withUser !== undefined && !shown;
  return outcome.kind === 'replace' && forAnother ? { kind: 'replace', pages: noOlderPages } : outcome;
}

/** The open conversation's awaited page, if any, is given up (see `pageRefused`). */
export function olderMessagesRefused(state: DirectState): DirectState {
  const olderPages = pageRefused(state.olderPages);
  return olderPages === state.olderPages ? state : { ...state, olderPages };
}
