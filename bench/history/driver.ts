// Drives the history benchmark: the same page opens a 60-message history and 10,000-message ones,
// the kinds taking turns round after round, and the medians are printed with their ratios to the
// 60-message page.
import process from 'node:process';
import { historyFrame } from './histories';
import { HistoryStage } from './stage';

interface Kind {
  readonly name: string;
  readonly count: number;
  readonly sealed: boolean;
}

interface Figures {
  readonly ms: number;
  /** What the page's heaps hold more after the history than before it, after collection. */
  readonly addedBytes: number;
  /** The page's heaps after the history, after collection. */
  readonly heapBytes: number;
  readonly addedNodes: number;
}

const BASELINE: Kind = { name: '60 plain', count: 60, sealed: false };
const KINDS: readonly Kind[] = [
  BASELINE,
  { name: '10,000 plain', count: 10_000, sealed: false },
  { name: '10,000 sealed', count: 10_000, sealed: true },
];
const WARM_UP_ROUNDS = 1;

const rounds = Number(process.argv[2] ?? 7);
if (!Number.isInteger(rounds) || rounds < 1) {
  throw new Error(`Rounds must be a whole number above 0, not ${String(process.argv[2])}`);
}

function median(values: readonly number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  const upper = sorted[middle] ?? NaN;
  return sorted.length % 2 === 1 ? upper : ((sorted[middle - 1] ?? NaN) + upper) / 2;
}

function print(line: string): void {
  process.stdout.write(`${line}\n`);
}

const mib = (bytes: number) => `${(bytes / 1024 / 1024).toFixed(2)} MiB`;
const ratio = (value: number, base: number) => `${(value / base).toFixed(2)}×`;

/** `label` sets this history's texts and ids apart from every other's. */
async function measure(stage: HistoryStage, kind: Kind, label: number): Promise<Figures> {
  // Switching twice: React holds on to the previous rendering's values until the next one, so
  // after a single switch the history before would still be counted as held.
  await stage.openOtherConversation();
  const conversation = await stage.openOtherConversation();
  const frame = historyFrame(conversation, kind.count, kind.sealed, label);
  const before = await stage.memory();
  const ms = await stage.openHistory(frame);
  const after = await stage.memory();
  return {
    ms,
    addedBytes: after.heapBytes - before.heapBytes,
    heapBytes: after.heapBytes,
    addedNodes: after.domNodes - before.domNodes,
  };
}

await HistoryStage.run(async (stage, browser) => {
  const figures = new Map<Kind, Figures[]>(KINDS.map((kind) => [kind, []]));
  // Each round starts with the next kind, so no kind always follows the same one.
  for (let round = 0; round < WARM_UP_ROUNDS + rounds; round++) {
    for (let step = 0; step < KINDS.length; step++) {
      const kind = KINDS[(round + step) % KINDS.length];
      if (kind === undefined) continue;
      const result = await measure(stage, kind, round * KINDS.length + step + 1);
      if (round >= WARM_UP_ROUNDS) figures.get(kind)?.push(result);
    }
  }

  const medians = new Map(
    [...figures].map(([kind, results]) => [
      kind,
      {
        ms: median(results.map((result) => result.ms)),
        minMs: Math.min(...results.map((result) => result.ms)),
        maxMs: Math.max(...results.map((result) => result.ms)),
        addedBytes: median(results.map((result) => result.addedBytes)),
        heapBytes: median(results.map((result) => result.heapBytes)),
        addedNodes: median(results.map((result) => result.addedNodes)),
      },
    ]),
  );
  const base = medians.get(BASELINE);
  if (base === undefined) throw new Error('The baseline was not measured');

  print(
    `Opening a conversation's history of 150-byte messages in Chromium ${browser.version()}, 1280×800: ` +
      `medians of ${String(rounds)} rounds after ${String(WARM_UP_ROUNDS)} warm-up, the kinds taking turns; ` +
      'ratios to "60 plain".',
  );
  print('  time: from the "HISTORY" frame\'s message event until the frame showing its last row is drawn');
  print('  memory: JS heap + DOM heap + buffer storage after a full collection; "added" = after − before');
  const widths = [14, 26, 8, 15, 9, 14, 8, 17];
  const row = (cells: readonly string[]) => {
    const padded = cells.map((cell, index) =>
      index === 0 ? cell.padEnd(widths[0] ?? 0) : cell.padStart(widths[index] ?? 0),
    );
    print(`  ${padded.join('')}`);
  };
  row(['history', 'time (min–max)', 'ratio', 'memory added', 'ratio', 'page memory', 'ratio', 'DOM nodes added']);
  for (const kind of KINDS) {
    const figure = medians.get(kind);
    if (figure === undefined) continue;
    row([
      kind.name,
      `${figure.ms.toFixed(1)} ms (${figure.minMs.toFixed(0)}–${figure.maxMs.toFixed(0)})`,
      ratio(figure.ms, base.ms),
      mib(figure.addedBytes),
      ratio(figure.addedBytes, base.addedBytes),
      mib(figure.heapBytes),
      ratio(figure.heapBytes, base.heapBytes),
      String(figure.addedNodes),
    ]);
  }
  if (stage.pageErrors.length > 0) {
    print(`The page reported ${String(stage.pageErrors.length)} error(s); the figures are doubtful:`);
    for (const line of stage.pageErrors.slice(0, 10)) print(`  ${line}`);
  }
});
