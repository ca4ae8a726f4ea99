import { useEffect, useEffectEvent } from 'react';
import type { RelayMessageOf, RelayMessageType } from './protocol';
import type { RelayLink } from './relayLink';

/**
 * Subscribes a view to the relay's frames whose type is in `handled`, for as long as the view
 * lives. Each frame reaches the handler of the view's latest render, so it sees the view's current
 * state rather than the state at subscription time.
 */
export function useRelayListener<T extends RelayMessageType>(
  link: RelayLink,
  handled: readonly T[],
  handler: (message: RelayMessageOf<T>) => void,
  failureLine: string,
): void {
  const latestHandler = useEffectEvent(handler);
  useEffect(
    () =>
      link.listen(
        handled,
        (message) => {
          latestHandler(message);
        },
        failureLine,
      ),
    [link, handled, failureLine],
  );
}
