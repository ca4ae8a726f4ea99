import type { StoredKeys } from '../../identity/crypto';
import type { RelayMessageOf, RelayRequest } from '../../relay/protocol';
import { type OlderPages, noOlderPages } from '../../ui/olderPages';
import type { HeldEntry } from '../messageEntry';
import { type PinnedKey, type PinnedKeys, noPinnedKeys } from '../trust/pinnedKeys';
import { type KeyReply, type RecipientTrust, recipientTrust } from '../trust/recipientTrust';

/** The direct conversations of the signed-in view; built each time the view starts. */
export interface DirectState {
  /** Whose key is fetched and to whom the composer sends; never cleared once set. */
  readonly selectedRecipient: string | null;
  /** The open conversation; its history is fetched and the views show it. */
  readonly activeConvo: string | null;
  /** The relay's answer for the key of `selectedRecipient`; null until it arrives. */
  readonly recipientKey: KeyReply | null;
  /** The keys trusted for peers, as stored for the signed-in account when the view started. */
  readonly pinnedKeys: PinnedKeys;
  /**
   * The composer's text was sent while the recipient's key had not arrived or was not accepted;
   * it goes out sealed once it is.
   */
  readonly sendHeld: boolean;
  /** One list for every conversation; the views pick the open one's entries. */
  readonly messages: readonly HeldEntry[];
  /** How far back the open conversation's history can still be paged; afresh for each one opened. */
  readonly olderPages: OlderPages;
  readonly conversations: readonly string[];
  /** The composer of the desktop pane and the mobile conversation alike: `selectedRecipient`'s draft. */
  readonly composerText: string;
  /** The unsent drafts of the other peers, kept until their conversation is selected again. */
  readonly drafts: ReadonlyMap<string, string>;
}

export const emptyDirectState: DirectState = {
  selectedRecipient: null,
  activeConvo: null,
  recipientKey: null,
  pinnedKeys: noPinnedKeys,
  sendHeld: false,
  messages: [],
  olderPages: noOlderPages,
  conversations: [],
  composerText: '',
  drafts: new Map(),
};

/** How messages to `selectedRecipient` may go out at the moment. */
export function selectedTrust(state: DirectState): RecipientTrust {
  const peer = state.selectedRecipient;
  return recipientTrust(state.recipientKey, peer === null ? undefined : state.pinnedKeys.get(peer));
}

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
  /** The open conversation was scrolled near its top: the page before its oldest message, if any. */
  | { readonly type: 'loadOlderMessages' }
  | { readonly type: 'setComposerText'; readonly text: string }
  /** The composer's text, to `selectedRecipient`. */
  | { readonly type: 'sendDirectMessage' }
  /** The conversation's "Accept new key": the key the relay gave now replaces the pinned one. */
  | { readonly type: 'acceptNewKey'; readonly peer: string }
  /** The profile's "Mark as verified". */
  | { readonly type: 'markVerified'; readonly peer: string }
  /** The conversation has shown that messages to `peer` go unencrypted; only then may they. */
  | { readonly type: 'noKeyNoticeShown'; readonly peer: string };

/** How alerts name the direct conversation with `peer`. */
export const directConversation = (peer: string): string => `@${peer}`;

export type DirectEffect =
  | { readonly kind: 'send'; readonly request: RelayRequest }
  /** The tone and notification of a message from someone else, taken back once `conversation` is read. */
  | { readonly kind: 'messageAlert'; readonly title: string; readonly body: string; readonly conversation: string }
  | { readonly kind: 'alert'; readonly text: string }
  /** One console error line, as its arguments. */
  | { readonly kind: 'error'; readonly line: readonly unknown[] }
  /** Keep `pin` as the signed-in account's pin for `peer`. */
  | { readonly kind: 'pinKey'; readonly peer: string; readonly pin: PinnedKey };

export interface DirectUpdate {
  readonly state: DirectState;
  readonly effects: readonly DirectEffect[];
}
