import { useCallback, useEffect, useState, useSyncExternalStore } from 'react';
import { raiseMessageAlert } from '../direct/alerts/messageAlert';
import { loadKeys } from '../identity/crypto';
import { useStores } from '../identity/storesContext';
import { showAlert } from '../platform/dialogs';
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
 * The signed-in view's state and the dispatch of its inputs. Relay frames, the views' inputs and
 * the Escape key go through one pure step each, one at a time, and that step's effects are carried
 * out before the next: requests on the link, alerts, console lines.
 */
export function useShell(link: RelayLink, username: string): { state: ShellState; dispatch: ShellDispatch } {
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

  return { state, dispatch };
}
