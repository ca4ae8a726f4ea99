import { useCallback, useEffect, useState, useSyncExternalStore } from 'react';
import { raiseMessageAlert, withdrawMessageAlerts } from '../direct/alerts/messageAlert';
import { directConversation } from '../direct/conversations/directState';
import { HeldDrafts } from '../direct/conversations/drafts';
import { loadPinnedKeys, storePin } from '../direct/trust/pinnedKeys';
import { type KeyStores, loadKeys } from '../identity/crypto';
import { channelConversation } from '../guilds/state/guildEvents';
import { useStores } from '../identity/storesContext';
import { showAlert } from '../platform/dialogs';
import { type RelayFeatures, noFeatures } from '../relay/protocol';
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
import type { ShellDispatch } from './inputCallbacks';

/** Where the effects of a step land, besides the state. */
interface Outside {
  readonly link: RelayLink;
  readonly stores: KeyStores;
  readonly username: string;
  readonly soundEnabled: boolean;
}

function perform(effect: ShellEffect, { link, stores, username, soundEnabled }: Outside): void {
  switch (effect.kind) {
    case 'send':
      link.send(effect.request);
      return;
    case 'alert':
      showAlert(effect.text);
      return;
    case 'messageAlert':
      raiseMessageAlert(effect.title, effect.body, soundEnabled, effect.conversation);
      return;
    case 'error':
      console.error(...effect.line);
      return;
    case 'log':
      console.log(...effect.line);
      return;
    case 'pinKey':
      storePin(stores.plain, username, effect.peer, effect.pin);
      return;
  }
}

/** The conversation or channel the user has in front of them, as alerts name it. */
function conversationOnScreen({ guilds, direct }: ShellState): string | null {
  if (guilds.activeGuild !== null) {
    return guilds.activeChannel === null ? null : channelConversation(guilds.activeChannel);
  }
  return direct.activeConvo === null ? null : directConversation(direct.activeConvo);
}

// The state lives outside React so that steps following each other before a render each see
// the one before.
class ShellStore {
  #state: ShellState;
  readonly #listeners = new Set<() => void>();

  constructor(state: ShellState) {
    this.#state = state;
  }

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
 * The signed-in view's state and the dispatch of its inputs. Relay frames, the views' inputs and
 * the Escape key go through one pure step each, one at a time, and that step's effects are carried
 * out before the next: requests on the link, alerts, console lines, pins kept in the store.
 */
export function useShell(
  link: RelayLink,
  username: string,
  features: RelayFeatures = noFeatures,
  heldDrafts?: HeldDrafts,
): { state: ShellState; dispatch: ShellDispatch } {
  const stores = useStores();
  const [drafts] = useState(() => heldDrafts ?? new HeldDrafts());
  const [store] = useState(() => {
    const pinnedKeys = loadPinnedKeys(stores.plain, username);
    const direct = { ...initialShellState.direct, pinnedKeys, drafts: drafts.drafts };
    return new ShellStore({ ...initialShellState, direct });
  });
  const state = useSyncExternalStore(store.subscribe, store.getState);

  const dispatch = useCallback(
    (input: ShellInput) => {
      const context: ShellContext = {
        username,
        readKeys: () => loadKeys(stores),
        nowMs: () => Date.now(),
        features,
      };
      const reading = conversationOnScreen(store.getState());
      const effects = store.step(input, context);
      drafts.keep(store.getState().direct);
      const read = conversationOnScreen(store.getState());
      if (read !== null && read !== reading) withdrawMessageAlerts(read);
      const outside = { link, stores, username, soundEnabled: store.getState().soundEnabled };
      for (const effect of effects) perform(effect, outside);
    },
    [store, drafts, link, username, stores, features],
  );

  useRelayListener(link, shellMessageTypes, dispatch, 'Failed to parse WebSocket message:');

  // The root builds the view only once its socket's session is settled, so these go out signed in.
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

  return { state, dispatch };
}
