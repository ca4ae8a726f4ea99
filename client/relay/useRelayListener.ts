import { useEffect, useEffectEvent } from 'react';
import type { FrameFeed } from './frames';
import { type RelayMessageOf, type RelayMessageType, type ShellMessage, shellMessageTypes } from './protocol';

/**
 * Subscribes a view to the frames of `frames` whose type is in `handled`, for as long as the view
 * lives, moving with the feed when the socket is replaced. Each frame reaches the handler of the
 * view's latest render, so it sees the view's current state rather than the state at subscription
 * time.
 */
export function useFrameListener<T extends RelayMessageType>(
  frames: FrameFeed | null,
  handled: readonly T[],
  handler: (message: RelayMessageOf<T>) => void,
  failureLine: string,
): void {
  const latestHandler = useEffectEvent(handler);
  useEffect(() => {
    if (frames === null) return undefined;
    return frames.listen(
      handled,
      (message) => {
        latestHandler(message);
      },
      failureLine,
    );
  }, [frames, handled, failureLine]);
}

/** The subscription the signed-in views use to receive every relay frame they handle. */
export function useRelayListener(frames: FrameFeed | null, handler: (message: ShellMessage) => void): void {
  useFrameListener(frames, shellMessageTypes, handler, 'Failed to parse WebSocket message:');
}
