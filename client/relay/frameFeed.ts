import { type ParsedFrame, type RelayMessageOf, type RelayMessageType, decodeFrame, parseFrame } from './protocol';

type FrameListener = (parsed: ParsedFrame) => void;

/**
 * Hands incoming frames to the listeners of their types, each frame read as JSON once however many
 * listen: a history of thousands of messages is parsed once, not once per listener.
 */
export class FrameFeed {
  readonly #listeners = new Set<FrameListener>();

  /**
   * Hands every frame whose type is in `handled` to `deliver`, checked and typed; other frames are
   * ignored. A frame that is not JSON or lacks a field its handler needs, or whose handling throws,
   * is logged after `failureLine` and dropped; the next one is handled as usual. Returns the call
   * that stops listening.
   */
  listen<T extends RelayMessageType>(
    handled: readonly T[],
    deliver: (message: RelayMessageOf<T>) => void,
    failureLine: string,
  ): () => void {
    const listener: FrameListener = (parsed) => {
      const outcome = decodeFrame(parsed, handled);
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
    this.#listeners.add(listener);
    return () => {
      this.#listeners.delete(listener);
    };
  }

  /** One frame's data as the socket delivered it. */
  receive(data: unknown): void {
    if (this.#listeners.size === 0) return;
    const parsed = parseFrame(data);
    // A copy: a listener may stop listening, or another start, while the frame is handed round.
    for (const listener of [...this.#listeners]) listener(parsed);
  }
}
