import { noOlderPages } from '../../ui/olderPages';
import type { DirectContext, DirectInput, DirectState, DirectUpdate } from './directState';
import { switchDraft } from './drafts';
import { receiveHistory, receiveNewMessage } from './incoming';
import { acceptNewKey, markVerified, noteNoKeyNotice, receiveKey } from './keyTrust';
import { askOlderMessages } from './olderMessages';
import { sendComposed } from './sending';

const isBlank = (text: string) => text.trim() === '';

const withoutEffects = (state: DirectState): DirectUpdate => ({ state, effects: [] });

// A key belongs to the recipient it was fetched for: a new recipient starts without one, and a text
// held for the previous one is not sent to them; it waits in their draft. Paging starts afresh with
// the history a newly opened conversation fetches.
function choose(state: DirectState, name: string): DirectState {
  if (state.activeConvo === name) return state;
  const opened = { ...state, activeConvo: name, olderPages: noOlderPages };
  if (name === state.selectedRecipient) return opened;
  const drafts = switchDraft(state, name);
  return { ...opened, ...drafts, selectedRecipient: name, recipientKey: null, sendHeld: false };
}

/** One step of the direct conversations; the fetches a new selection needs come from `followUps`. */
export function reduceDirect(state: DirectState, input: DirectInput, context: DirectContext): DirectUpdate {
  switch (input.type) {
    case 'NEW_MSG':
      return receiveNewMessage(state, input, context);
    case 'HISTORY':
      return receiveHistory(state, input, context);
    case 'PUBLIC_KEY':
      return receiveKey(state, input, context);
    case 'ALL_CONVERSATIONS':
      return withoutEffects({ ...state, conversations: input.conversations });
    case 'openConversation': {
      // Opened and listed exactly as typed, leading spaces and all.
      if (isBlank(input.name)) return withoutEffects(state);
      const chosen = choose(state, input.name);
      const listed = state.conversations.includes(input.name);
      return withoutEffects(listed ? chosen : { ...chosen, conversations: [...state.conversations, input.name] });
    }
    case 'chooseConversation':
      return withoutEffects(choose(state, input.name));
    case 'closeConversation': {
      if (state.activeConvo === null) return withoutEffects(state);
      return withoutEffects({ ...state, activeConvo: null, olderPages: noOlderPages });
    }
    case 'loadOlderMessages':
      return askOlderMessages(state);
    case 'setComposerText':
      return withoutEffects({ ...state, composerText: input.text });
    case 'sendDirectMessage':
      return sendComposed(state, context);
    case 'acceptNewKey':
      return acceptNewKey(state, input.peer, context);
    case 'markVerified':
      return markVerified(state, input.peer);
    case 'noKeyNoticeShown':
      return noteNoKeyNotice(state, input.peer);
  }
}
