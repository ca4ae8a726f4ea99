// The message texts the browser benchmarks hand to the page: 150 bytes each, every one unique, so
// the probe can wait for exactly one row.

const MESSAGE_BYTES = 150;
const FILLER = ' The quick brown fox jumps over the lazy dog.';

/** Message `index` (from 0) of `count`; `label` starts the text, setting it apart from every other frame's. */
export function messageText(label: number, index: number, count: number): string {
  return `#${String(label)} message ${String(index + 1)} of ${String(count)}.`.padEnd(MESSAGE_BYTES, FILLER);
}

/** A message id no other frame of the run uses. */
export function messageId(label: number, index: number): number {
  return label * 1_000_000 + index + 1;
}
