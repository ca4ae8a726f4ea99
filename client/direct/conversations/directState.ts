import type { StoredKeys } from '../../identity/crypto';
import type { RelayMessageOf, RelayRequest } from '../../relay/protocol';
import type { MessageEntry } from '../messageEntry';

/** The direct conversations of the signed-in view; built empty each time the view starts. */
export interface DirectState {
  /** Whose key is fetched and to whom the desktop composer sends; never cleared once set. */
  readonly selectedRecipient: string | null;
  /** The open conversation; its history is fetched and the views show it. */
  readonly activeConvo: string | null;
  /** The public key of `selectedRecipient`, once the relay has sent one. */
  readonly recipientKey: string | null;
  /** One list for every conversation; the views pick the open one's entries. */
  readonly messages: readonly MessageEntry[];
  readonly conversations: readonly string[];
  readonly composerText: string;
}

export const emptyDirectState: DirectState = {
  selectedRecipient: null,
  activeConvo: null,
  recipientKey: null,
  messages: [],
  conversations: [],
  composerText: '',
};

/** What the reducer reads from outside, so that it stays a function of its arguments. */
export interface DirectContext {
  /** The signed-in user. */
  readonly username: string;
  /** The own keys, read afresh each time: keys written during sign-in count from the first frame. */
  readonly readKeys: () => StoredKeys;
  /** Milliseconds since the Unix epoch. */
  readonly nowMs: () => number;
}

/** The relay messages that change direct conversations. */
export const directMessageTypes = ['NEW_MSG', 'PUBLIC_KEY', 'HISTORY', 'ALL_CONVERSATIONS'] as const;

/** The relay messages and the operations of the views that change direct conversations. */
export type DirectInput =
  | RelayMessageOf<(typeof directMessageTypes)[number]>
  /** A typed or chosen name; opened as given and listed when new. Blank names open nothing. */
  | { readonly type: 'openConversation'; readonly name: string }
  /**
   * A conversation chosen on the desktop sidebar, or on the mobile home list (a row, or a friend's
   * send button); it is not listed when new.
   */
  | { readonly type: 'chooseConversation'; readonly name: string }
  | { readonly type: 'closeConversation' }
  | { readonly type: 'setComposerText'; readonly text: string }
  /** The desktop composer's text, to `selectedRecipient`. */
  | { readonly type: 'sendDirectMessage' }
  /** The mobile view's own text, to `activeConvo`. */
  | { readonly type: 'sendMobileMessage'; readonly text: string };

export type DirectEffect =
  | { readonly kind: 'send'; readonly request: RelayRequest }
  /** The tone and notification of a message from someone else. */
  | { readonly kind: 'messageAlert'; readonly title: string; readonly body: string }
  /** One console error line, as its arguments. */
  | { readonly kind: 'error'; readonly line: readonly unknown[] };

export interface DirectUpdate {
  readonly state: DirectState;
  readonly effects: readonly DirectEffect[];
}
