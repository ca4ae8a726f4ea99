// Rounds, medians and the printed table the browser benchmarks share: kinds take turns round after
// round, and each kind's medians are printed beside their ratios to a baseline kind.
import process from 'node:process';
import type { FrameFigures } from './page';

/** The rounds asked for on the command line, `fallback` when none. */
export function roundsArgument(fallback: number): number {
  const rounds = Number(process.argv[2] ?? fallback);
  if (!Number.isInteger(rounds) || rounds < 1) {
    throw new Error(`Rounds must be a whole number above 0, not ${String(process.argv[2])}`);
  }
  return rounds;
}

/**
 * Measures every kind once a round, `warmUp` rounds first and then `rounds` kept ones, and returns
 * each kind's results. Each round starts with the next kind, so no kind always follows the same one.
 * `label` counts up from 1 across all measurements, for telling their texts and ids apart.
 */
export async function takeTurns<K, F>(
  kinds: readonly K[],
  warmUp: number,
  rounds: number,
  measure: (kind: K, label: number) => Promise<F>,
): Promise<Map<K, F[]>> {
  const results = new Map<K, F[]>(kinds.map((kind) => [kind, []]));
  for (let round = 0; round < warmUp + rounds; round++) {
    for (let step = 0; step < kinds.length; step++) {
      const kind = kinds[(round + step) % kinds.length];
      if (kind === undefined) continue;
      const result = await measure(kind, round * kinds.length + step + 1);
      if (round >= warmUp) results.get(kind)?.push(result);
    }
  }
  return results;
}

export function median(values: readonly number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  const upper = sorted[middle] ?? NaN;
  return sorted.length % 2 === 1 ? upper : ((sorted[middle - 1] ?? NaN) + upper) / 2;
}

/** The median with the extremes, as the tables print times. */
export interface Spread {
  readonly median: number;
  readonly min: number;
  readonly max: number;
}

export function spread(values: readonly number[]): Spread {
  return { median: median(values), min: Math.min(...values), max: Math.max(...values) };
}

/** Each kind's medians (and the time's extremes) over its rounds. */
export function summarise<K>(
  figures: ReadonlyMap<K, readonly FrameFigures[]>,
): Map<K, { time: Spread; addedBytes: number; heapBytes: number; addedNodes: number }> {
  return new Map(
    [...figures].map(([kind, results]) => [
      kind,
      {
        time: spread(results.map((result) => result.ms)),
        addedBytes: median(results.map((result) => result.addedBytes)),
        heapBytes: median(results.map((result) => result.heapBytes)),
        addedNodes: median(results.map((result) => result.addedNodes)),
      },
    ]),
  );
}

export function print(line: string): void {
  process.stdout.write(`${line}\n`);
}

export const mib = (bytes: number) => `${(bytes / 1024 / 1024).toFixed(2)} MiB`;
export const ratio = (value: number, base: number) => `${(value / base).toFixed(2)}×`;

/** A ratio's aim and whether it is met, as two cells; a dash for both where there is no aim. */
export function aimCells(value: number, base: number, atMost: number | undefined): [string, string] {
  if (atMost === undefined) return ['—', '—'];
  return [`≤ ${atMost.toFixed(2)}×`, value / base <= atMost ? 'yes' : 'no'];
}
export const milliseconds = ({ median: ms, min, max }: Spread) =>
  `${ms.toFixed(1)} ms (${min.toFixed(0)}–${max.toFixed(0)})`;

/** Prints rows of cells indented, the first column left-aligned in its width, the others right-aligned. */
export function printTable(widths: readonly number[], rows: readonly (readonly string[])[]): void {
  for (const cells of rows) {
    const padded = cells.map((cell, index) =>
      index === 0 ? cell.padEnd(widths[0] ?? 0) : cell.padStart(widths[index] ?? 0),
    );
    print(`  ${padded.join('')}`);
  }
}

/** The page's errors, if any, under the figures they make doubtful. */
export function printPageErrors(pageErrors: readonly string[]): void {
  if (pageErrors.length === 0) return;
  print(`The page reported ${String(pageErrors.length)} error(s); the figures are doubtful:`);
  for (const line of pageErrors.slice(0, 10)) print(`  ${line}`);
}
