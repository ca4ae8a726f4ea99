import { useEffect, useEffectEvent } from 'react';
import type { RelaySocket } from '../platform/socket';
import { listenForFrames, type RelayMessage } from './frames';

/**
 * Subscribes a view to the frames of `ws` for as long as the view lives, moving with the
 * socket when it is replaced. Each frame reaches the handler of the view's latest render,
 * so it sees the view's current state rather than the state at subscription time.
 */
export function useFrameListener(
  ws: RelaySocket | null,
  handler: (message: RelayMessage) => void,
  failureLine: string,
): void {
  const latestHandler = useEffectEvent(handler);
  useEffect(() => {
    if (ws === null) return undefined;
    return listenForFrames(
      ws,
      (message) => {
        latestHandler(message);
      },
      failureLine,
    );
  }, [ws, failureLine]);
}

/** The subscription the signed-in views use to receive every relay frame. */
export function useRelayListener(ws: RelaySocket | null, handler: (message: RelayMessage) => void): void {
  useFrameListener(ws, handler, 'Failed to parse WebSocket message:');
}
