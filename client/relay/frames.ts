import type { RelaySocket } from '../platform/socket';

/** One decoded relay frame; whoever handles its type checks the other fields. */
export interface RelayMessage {
  readonly type: string;
  readonly [field: string]: unknown;
}

export function decodeFrame(data: unknown): RelayMessage {
  if (typeof data !== 'string') throw new TypeError('Relay frame is not text');
  const value: unknown = JSON.parse(data);
  if (typeof value !== 'object' || value === null || !('type' in value) || typeof value.type !== 'string') {
    throw new TypeError('Relay frame has no "type"');
  }
  return value as RelayMessage;
}

/**
 * Hands every frame arriving on `socket` to `deliver`, decoded. A frame that does not decode,
 * or whose handling throws, is logged after `failureLine` and dropped; the next one is handled
 * as usual. Returns the call that stops listening.
 */
export function listenForFrames(
  socket: RelaySocket,
  deliver: (message: RelayMessage) => void,
  failureLine: string,
): () => void {
  const onMessage = (event: MessageEvent) => {
    try {
      deliver(decodeFrame(event.data));
    } catch (failure) {
      console.error(failureLine, failure);
    }
  };
  socket.addEventListener('message', onMessage);
  return () => {
    socket.removeEventListener('message', onMessage);
  };
}
