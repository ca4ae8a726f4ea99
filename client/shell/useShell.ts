import { useCallback, useEffect, useMemo, useState, useSyncExternalStore } from 'react';
import { raiseMessageAlert } from '../direct/alerts/messageAlert';
import { type GuildActions, guildActions } from '../guilds/state/guildActions';
import { loadKeys } from '../identity/crypto';
import { useStores } from '../identity/storesContext';
import { showAlert } from '../platform/dialogs';
import type { Id, RelayRequest } from '../relay/protocol';
import type { RelayLink } from '../relay/relayLink';
import { useRelayListener } from '../relay/useRelayListener';
import {
  type ShellContext,
  type ShellEffect,
  type ShellInput,
  type ShellState,
  initialShellState,
  shellMessageTypes,
  stepShell,
} from './shellStep';

function perform(effect: ShellEffect, link: RelayLink, soundEnabled: boolean): void {
  switch (effect.kind) {
    case 'send':
      link.send(effect.request);
      return;
    case 'alert':
      showAlert(effect.text);
      return;
    case 'messageAlert':
      raiseMessageAlert(effect.title, effect.body, soundEnabled);
      return;
    case 'error':
      console.error(...effect.line);
      return;
    case 'log':
      console.log(...effect.line);
      return;
  }
}

/** What the views may do to the signed-in view's state. */
export interface ShellActions extends GuildActions {
  /** A typed or chosen name; blank names open nothing. */
  readonly openConversation: (name: string) => void;
  /** A row of the desktop conversation list. */
  readonly chooseConversation: (name: string) => void;
  /** A row of the mobile home list, or the send button of a friend there; the name is not listed. */
  readonly chooseMobileConversation: (name: string) => void;
  readonly closeConversation: () => void;
  readonly setComposerText: (text: string) => void;
  /** The desktop composer's text to the selected recipient. */
  readonly sendDirectMessage: () => void;
  /** The mobile view's text to the open conversation; the view clears its own box. */
  readonly sendMobileMessage: (text: string) => void;
  /** The sidebar's "Friends": the friends view, in place of any open conversation. */
  readonly showFriendsView: () => void;
  /** The sidebar's "Home": closes the conversation and keeps the friends flag. */
  readonly goHome: () => void;
  readonly toggleSound: () => void;
  readonly openAddFriend: () => void;
  readonly closeAddFriend: () => void;
  /** The dialog's name; sent trimmed, closing the dialog, unless blank. */
  readonly sendFriendRequest: (name: string) => void;
  readonly acceptFriendRequest: (requestId: Id) => void;
  readonly rejectFriendRequest: (requestId: Id) => void;
  readonly removeFriend: (username: string) => void;
  /** Leaves the friends view and opens the conversation with `username`. */
  readonly messageFriend: (username: string) => void;
  /** A message's sender as received; the panel is for its user name, without any "@host". */
  readonly openProfile: (sender: string) => void;
  readonly closeProfile: () => void;
  /** A request built by the server settings. */
  readonly sendRequest: (request: RelayRequest) => void;
}

function shellActions(dispatch: (input: ShellInput) => void): ShellActions {
  const choose = (name: string) => {
    dispatch({ type: 'chooseConversation', name });
  };
  return {
    ...guildActions(dispatch),
    openConversation: (name) => {
      dispatch({ type: 'openConversation', name });
    },
    chooseConversation: choose,
    chooseMobileConversation: choose,
    closeConversation: () => {
      dispatch({ type: 'closeConversation' });
    },
    setComposerText: (text) => {
      dispatch({ type: 'setComposerText', text });
    },
    sendDirectMessage: () => {
      dispatch({ type: 'sendDirectMessage' });
    },
    sendMobileMessage: (text) => {
      dispatch({ type: 'sendMobileMessage', text });
    },
    showFriendsView: () => {
      dispatch({ type: 'showFriendsView' });
    },
    goHome: () => {
      dispatch({ type: 'goHome' });
    },
    toggleSound: () => {
      dispatch({ type: 'toggleSound' });
    },
    openAddFriend: () => {
      dispatch({ type: 'openAddFriend' });
    },
    closeAddFriend: () => {
      dispatch({ type: 'closeAddFriend' });
    },
    sendFriendRequest: (name) => {
      dispatch({ type: 'sendFriendRequest', name });
    },
    acceptFriendRequest: (requestId) => {
      dispatch({ type: 'acceptFriendRequest', requestId });
    },
    rejectFriendRequest: (requestId) => {
      dispatch({ type: 'rejectFriendRequest', requestId });
    },
    removeFriend: (username) => {
      dispatch({ type: 'removeFriend', username });
    },
    messageFriend: (name) => {
      dispatch({ type: 'messageFriend', name });
    },
    openProfile: (sender) => {
      dispatch({ type: 'openProfile', sender });
    },
    closeProfile: () => {
      dispatch({ type: 'closeProfile' });
    },
    sendRequest: (request) => {
      dispatch({ type: 'sendRequest', request });
    },
  };
}

// The state lives outside React so that steps following each other before a render each see
// the one before.
class ShellStore {
  #state = initialShellState;
  readonly #listeners = new Set<() => void>();

  readonly getState = (): ShellState => this.#state;

  readonly subscribe = (listener: () => void): (() => void) => {
    this.#listeners.add(listener);
    return () => {
      this.#listeners.delete(listener);
    };
  };

  step(input: ShellInput, context: ShellContext): readonly ShellEffect[] {
    const { state, effects } = stepShell(this.#state, input, context);
    if (state !== this.#state) {
      this.#state = state;
      for (const listener of this.#listeners) listener();
    }
    return effects;
  }
}

/**
 * The signed-in view's state and what may be done to it. Relay frames, view actions and the
 * Escape key go through one pure step each, one at a time, and that step's effects are carried
 * out before the next: requests on the link, alerts, console lines.
 */
export function useShell(link: RelayLink, username: string): { state: ShellState; actions: ShellActions } {
  const stores = useStores();
  const [store] = useState(() => new ShellStore());
  const state = useSyncExternalStore(store.subscribe, store.getState);

  const dispatch = useCallback(
    (input: ShellInput) => {
      const context: ShellContext = { username, readKeys: () => loadKeys(stores), nowMs: () => Date.now() };
      const effects = store.step(input, context);
      const { soundEnabled } = store.getState();
      for (const effect of effects) perform(effect, link, soundEnabled);
    },
    [store, link, username, stores],
  );

  useRelayListener(link, shellMessageTypes, dispatch, 'Failed to parse WebSocket message:');

  // A passive effect: on a reconnection the sign-in resumes the session first, in a layout effect.
  useEffect(() => {
    dispatch({ type: 'start' });
  }, [dispatch]);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') dispatch({ type: 'closeConversation' });
    };
    window.addEventListener('keydown', onKeyDown);
    return () => {
      window.removeEventListener('keydown', onKeyDown);
    };
  }, [dispatch]);

  const actions = useMemo(() => shellActions(dispatch), [dispatch]);
  return { state, actions };
}
