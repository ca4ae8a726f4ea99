// Drives the history benchmark: the same page opens a 60-message history and 10,000-message ones,
// the kinds taking turns round after round, and the medians are printed with their ratios to the
// 60-message page.
import {
  aimCells,
  mib,
  milliseconds,
  print,
  printPageErrors,
  printTable,
  ratio,
  roundsArgument,
  summarise,
  takeTurns,
} from '../support/figures';
import { BenchPage, type FrameFigures } from '../support/page';
import { historyFrame } from './histories';
import { HistoryStage } from './stage';

interface Kind {
  readonly name: string;
  readonly count: number;
  readonly sealed: boolean;
  /** The most the time may be, as a ratio to the baseline's. */
  readonly aim?: number;
}

const BASELINE: Kind = { name: '60 plain', count: 60, sealed: false };
const KINDS: readonly Kind[] = [
  BASELINE,
  { name: '10,000 plain', count: 10_000, sealed: false, aim: 2 },
  { name: '10,000 sealed', count: 10_000, sealed: true, aim: 2 },
];
const WARM_UP_ROUNDS = 1;

const rounds = roundsArgument(7);

/** `label` sets this history's texts and ids apart from every other's. */
async function measure(stage: HistoryStage, kind: Kind, label: number): Promise<FrameFigures> {
  // Switching twice: React holds on to the previous rendering's values until the next one, so
  // after a single switch the history before would still be counted as held.
  await stage.openOtherConversation();
  const conversation = await stage.openOtherConversation();
  const frame = historyFrame(conversation, kind.count, kind.sealed, label);
  return stage.bench.measure(frame);
}

await BenchPage.run(async (bench, browser) => {
  const stage = await HistoryStage.start(bench);
  const figures = await takeTurns(KINDS, WARM_UP_ROUNDS, rounds, (kind, label) => measure(stage, kind, label));
  const medians = summarise(figures);
  const base = medians.get(BASELINE);
  if (base === undefined) throw new Error('The baseline was not measured');

  print(
    `Opening a conversation's history of 150-byte messages in Chromium ${browser.version()}, 1280×800: ` +
      `medians of ${String(rounds)} rounds after ${String(WARM_UP_ROUNDS)} warm-up, the kinds taking turns; ` +
      'ratios to "60 plain".',
  );
  print('  time: from the "HISTORY" frame\'s message event until the frame showing its last row is drawn');
  print('  memory: JS heap + DOM heap + buffer storage after a full collection; "added" = after − before');
  const rows = [
    [
      'history',
      'time (min–max)',
      'ratio',
      'aim',
      'met',
      'memory added',
      'ratio',
      'page memory',
      'ratio',
      'DOM nodes added',
    ],
  ];
  for (const kind of KINDS) {
    const figure = medians.get(kind);
    if (figure === undefined) continue;
    rows.push([
      kind.name,
      milliseconds(figure.time),
      ratio(figure.time.median, base.time.median),
      ...aimCells(figure.time.median, base.time.median, kind.aim),
      mib(figure.addedBytes),
      ratio(figure.addedBytes, base.addedBytes),
      mib(figure.heapBytes),
      ratio(figure.heapBytes, base.heapBytes),
      String(figure.addedNodes),
    ]);
  }
  printTable([14, 26, 8, 9, 5, 15, 9, 14, 8, 17], rows);
  printPageErrors(bench.pageErrors);
});
