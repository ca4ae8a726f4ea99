import type { DirectContext, DirectInput, DirectState, DirectUpdate } from './directState';
import { receiveHistory, receiveNewMessage } from './incoming';
import { sendText } from './sending';

const isBlank = (text: string) => text.trim() === '';

const withoutEffects = (state: DirectState): DirectUpdate => ({ state, effects: [] });

// A key belongs to the recipient it was fetched for: a new recipient starts without one, so a
// message sent before that user's key arrives goes plain rather than sealed for someone else.
function choose(state: DirectState, name: string): DirectState {
  if (name === state.selectedRecipient) return state.activeConvo === name ? state : { ...state, activeConvo: name };
  return { ...state, selectedRecipient: name, activeConvo: name, recipientKey: null };
}

/** One step of the direct conversations; the fetches a new selection needs come from `followUps`. */
export function reduceDirect(state: DirectState, input: DirectInput, context: DirectContext): DirectUpdate {
  switch (input.type) {
    case 'NEW_MSG':
      return receiveNewMessage(state, input, context);
    case 'HISTORY':
      return receiveHistory(state, input.messages, context);
    case 'PUBLIC_KEY':
      if (input.username !== state.selectedRecipient) return withoutEffects(state);
      // The relay answers with an empty key for a user who has none.
      return withoutEffects({ ...state, recipientKey: input.publicKey || null });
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
    case 'closeConversation':
      return withoutEffects(state.activeConvo === null ? state : { ...state, activeConvo: null });
    case 'setComposerText':
      return withoutEffects({ ...state, composerText: input.text });
    case 'sendDirectMessage': {
      const { composerText, selectedRecipient } = state;
      if (isBlank(composerText) || selectedRecipient === null || isBlank(selectedRecipient)) {
        return withoutEffects(state);
      }
      const sent = sendText(state, selectedRecipient, composerText, context);
      return { ...sent, state: { ...sent.state, composerText: '' } };
    }
    case 'sendMobileMessage':
      if (isBlank(input.text) || state.activeConvo === null) return withoutEffects(state);
      return sendText(state, state.activeConvo, input.text, context);
  }
}
