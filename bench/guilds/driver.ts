// Drives the guild benchmark: in one page a channel history, a member list and a new channel
// message each arrive against a 60-row page and against thousands of rows, the kinds taking
// turns round after round, and the medians are printed with their ratios to the 60-row page.
import type { Channel } from '../../client/relay/protocol';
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
import { BenchPage, type FrameFigures, type TimedFrame } from '../support/page';
import { channelHistoryFrame, membersFrame, newMessageFrame } from './frames';
import { GuildStage } from './stage';

type Change = 'history' | 'members' | 'message';

interface Kind {
  readonly name: string;
  readonly change: Change;
  /** Rows in the list the frame fills or lands in. */
  readonly rows: number;
  /** The most the time may be, as a ratio to the same frame against 60 rows. */
  readonly aim?: number;
}

const BASE_ROWS = 60;
const KINDS: readonly Kind[] = [
  { name: 'channel history of 60', change: 'history', rows: BASE_ROWS },
  { name: 'channel history of 10,000', change: 'history', rows: 10_000, aim: 2 },
  { name: 'member list of 60', change: 'members', rows: BASE_ROWS },
  { name: 'member list of 5,000', change: 'members', rows: 5_000, aim: 2 },
  { name: 'new message after 60', change: 'message', rows: BASE_ROWS },
  { name: 'new message after 10,000', change: 'message', rows: 10_000 },
];
const WARM_UP_ROUNDS = 1;

const rounds = roundsArgument(7);

/** The frame `kind` times; a new message first needs its channel's history in place. */
async function timedFrame(stage: GuildStage, channel: Channel, kind: Kind, label: number): Promise<TimedFrame> {
  const { bench } = stage;
  switch (kind.change) {
    case 'history':
      return channelHistoryFrame(channel, bench.user, kind.rows, label);
    case 'members':
      return membersFrame(stage.owner, kind.rows, label);
    case 'message':
      await bench.time(channelHistoryFrame(channel, bench.user, kind.rows, label));
      return newMessageFrame(channel, kind.rows, label);
  }
}

async function measure(stage: GuildStage, kind: Kind, label: number): Promise<FrameFigures> {
  const channel = await stage.reset();
  const frame = await timedFrame(stage, channel, kind, label);
  return stage.bench.measure(frame);
}

await BenchPage.run(async (bench, browser) => {
  const stage = await GuildStage.start(bench);
  const figures = await takeTurns(KINDS, WARM_UP_ROUNDS, rounds, (kind, label) => measure(stage, kind, label));
  const medians = summarise(figures);

  print(
    `A guild's frames against lists of 60 and of thousands in Chromium ${browser.version()}, 1280×800: ` +
      `medians of ${String(rounds)} rounds after ${String(WARM_UP_ROUNDS)} warm-up, the kinds taking turns; ` +
      'ratios to the same frame against 60 rows.',
  );
  print('  time: from the frame\'s message event until the frame showing the change is drawn');
  print('    (history: its last row whole in view; members: the first member; message: any of the new row)');
  print('  memory: JS heap + DOM heap + buffer storage after a full collection; "added" = after − before');
  const rows = [
    ['frame', 'time (min–max)', 'ratio', 'aim', 'met', 'memory added', 'page memory', 'ratio', 'DOM nodes added'],
  ];
  for (const kind of KINDS) {
    const figure = medians.get(kind);
    const base = [...medians].find(([other]) => other.change === kind.change && other.rows === BASE_ROWS)?.[1];
    if (figure === undefined || base === undefined) continue;
    rows.push([
      kind.name,
      milliseconds(figure.time),
      ratio(figure.time.median, base.time.median),
      ...aimCells(figure.time.median, base.time.median, kind.aim),
      mib(figure.addedBytes),
      mib(figure.heapBytes),
      ratio(figure.heapBytes, base.heapBytes),
      String(figure.addedNodes),
    ]);
  }
  printTable([26, 26, 8, 9, 5, 15, 14, 8, 17], rows);
  printPageErrors(bench.pageErrors);
});
