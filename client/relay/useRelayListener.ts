import { useEffect, useEffectEvent } from 'react';
import type { RelaySocket } from '../platform/socket';
import { listenForFrames } from './frames';
import { type RelayMessageOf, type RelayMessageType, type ShellMessage, shellMessageTypes } from './protocol';

/**
 * Subscribes a view to the frames of `ws` whose type is in `handled`, for as long as the view
 * lives, moving with the socket when it is replaced. Each frame reaches the handler of the view's
 * latest render, so it sees the view's current state rather than the state at subscription time.
 */
export function useFrameListener<T extends RelayMessageType>(
  ws: RelaySocket | null,
  handled: readonly T[],
  handler: (message: RelayMessageOf<T>) => void,
  failureLine: string,
): void {
  const latestHandler = useEffectEvent(handler);
  useEffect(() => {
    if (ws === null) return undefined;
    return listenForFrames(
      ws,
      handled,
      (message) => {
        latestHandler(message);
      },
      failureLine,
    );
  }, [ws, handled, failureLine]);
}

/** The subscription the signed-in views use to receive every relay frame they handle. */
export function useRelayListener(ws: RelaySocket | null, handler: (message: ShellMessage) => void): void {
  useFrameListener(ws, shellMessageTypes, handler, 'Failed to parse WebSocket message:');
}
