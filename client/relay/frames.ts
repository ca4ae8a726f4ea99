import type { RelaySocket } from '../platform/socket';
import { type RelayMessageOf, type RelayMessageType, receiveFrame } from './protocol';

/**
 * Hands every frame arriving on `socket` whose type is in `handled` to `deliver`, checked and
 * typed; other frames are ignored. A frame that is not JSON or lacks a field its handler needs, or
 * whose handling throws, is logged after `failureLine` and dropped; the next one is handled as
 * usual. Returns the call that stops listening.
 */
export function listenForFrames<T extends RelayMessageType>(
  socket: RelaySocket,
  handled: readonly T[],
  deliver: (message: RelayMessageOf<T>) => void,
  failureLine: string,
): () => void {
  const onMessage = (event: MessageEvent) => {
    const outcome = receiveFrame(event.data, handled);
    if (outcome.kind === 'ignored') return;
    if (outcome.kind !== 'message') {
      console.error(failureLine, outcome.reason);
      return;
    }
    try {
      deliver(outcome.message);
    } catch (failure) {
      console.error(failureLine, failure);
    }
  };
  socket.addEventListener('message', onMessage);
  return () => {
    socket.removeEventListener('message', onMessage);
  };
}
