import type { ShellInput } from './shellStep';

/** How the layouts hand the shell an input. */
export type ShellDispatch = (input: ShellInput) => void;

/**
 * Makes a view's callbacks out of inputs: `on((name) => ({ type: 'openConversation', name }))` is
 * a callback taking a name that dispatches that input.
 */
export const inputCallbacks =
  (dispatch: ShellDispatch) =>
  <A extends unknown[]>(input: (...args: A) => ShellInput) =>
  (...args: A): void => {
    dispatch(input(...args));
  };
