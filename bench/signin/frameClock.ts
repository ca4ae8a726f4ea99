// When the frames of one sign-in passed, and the two spans read from them: the key derivation
// (from the account's params arriving until "LOGIN_V2" leaves) and the whole sign-in (from
// "GET_ACCOUNT_PARAMS" leaving until "LOGIN_SUCCESS" arrives).

import type { Frame } from '../../tests/e2e/client/relayRoute';

/** One frame as seen between the page and the relay, at `at` milliseconds. */
export type TimedFrame = Pick<Frame, 'direction' | 'text' | 'at'>;

export interface SignInSpans {
  readonly derivationMs: number;
  readonly signInMs: number;
}

const typeOf = (text: string) => /^\{"type":"([A-Z_0-9]+)"/.exec(text)?.[1];

/** The spans of the last complete version-2 sign-in among `frames`, or undefined when there is none yet. */
export function signInSpans(frames: readonly TimedFrame[]): SignInSpans | undefined {
  const at = (direction: TimedFrame['direction'], type: string, after = -Infinity) =>
    frames.find((frame) => frame.direction === direction && typeOf(frame.text) === type && frame.at >= after)?.at;
  const asked = frames.findLast((frame) => frame.direction === 'sent' && typeOf(frame.text) === 'GET_ACCOUNT_PARAMS')?.at;
  if (asked === undefined) return undefined;
  const params = at('received', 'ACCOUNT_PARAMS', asked);
  const login = at('sent', 'LOGIN_V2', asked);
  const success = at('received', 'LOGIN_SUCCESS', asked);
  if (params === undefined || login === undefined || success === undefined) return undefined;
  return { derivationMs: login - params, signInMs: success - asked };
}
