import { Fields, InvalidField, ROOT, isJsonObject } from './decoding';
import { type RelayMessageOf, type RelayMessageType, decodeRelayMessage } from './messages';

/** What became of one incoming frame. */
export type FrameOutcome<M> =
  /** Checked and typed: hand it to the listener's handler. */
  | { readonly kind: 'message'; readonly message: M }
  /** Not an object with a text `type`, or a type this listener does not handle: nothing to do. */
  | { readonly kind: 'ignored' }
  /** A field the handler needs is missing or of the wrong kind: drop it whole and log the reason. */
  | { readonly kind: 'invalid'; readonly reason: string }
  /** Not JSON text: drop it and log the reason. */
  | { readonly kind: 'unparsable'; readonly reason: string };

const IGNORED = { kind: 'ignored' } as const;

/** A frame's data read as JSON once, to be decoded for each listener that wants it. */
export type ParsedFrame = { readonly value: unknown } | { readonly reason: string };

export function parseFrame(data: unknown): ParsedFrame {
  if (typeof data !== 'string') return { reason: 'the frame is not text' };
  try {
    return { value: JSON.parse(data) };
  } catch (failure) {
    // A SyntaxError, or a RangeError from input nested beyond what the parser takes.
    return { reason: String(failure) };
  }
}

/**
 * Turns one parsed frame into an outcome for a listener that handles the message types in
 * `handled`. Takes any input without throwing.
 */
export function decodeFrame<T extends RelayMessageType>(
  parsed: ParsedFrame,
  handled: readonly T[],
): FrameOutcome<RelayMessageOf<T>> {
  if ('reason' in parsed) return { kind: 'unparsable', reason: parsed.reason };
  const { value } = parsed;
  if (!isJsonObject(value) || !Object.hasOwn(value, 'type')) return IGNORED;
  const type = value.type;
  const isHandled = (candidate: unknown): candidate is T => (handled as readonly unknown[]).includes(candidate);
  if (!isHandled(type)) return IGNORED;
  try {
    return { kind: 'message', message: decodeRelayMessage(type, new Fields(value, ROOT)) };
  } catch (failure) {
    if (failure instanceof InvalidField) return { kind: 'invalid', reason: `${type}: ${failure.message}` };
    throw failure;
  }
}

/** `decodeFrame` of `parseFrame`, for a reader with a single listener. */
export function receiveFrame<T extends RelayMessageType>(
  data: unknown,
  handled: readonly T[],
): FrameOutcome<RelayMessageOf<T>> {
  return decodeFrame(parseFrame(data), handled);
}
