// One row of the availability table: an attack readied, the relay's memory and descriptors read,
// the attack started, the victim signing in and served while it runs, the attack stopped, and the
// relay's memory and descriptors followed until they are back where they were (or a minute passes).
import { setTimeout as sleep } from 'node:timers/promises';
import type { Attack, Tally, Target } from './crowd';
import { openDescriptors, rssKiB } from './processFigures';
import { type Probe, probeVictim } from './victim';

/** What the relay should manage under every attack. */
export const aims = { servedMs: 1000, rssSlackKiB: 20 * 1024 };
const settleTimeoutMs = 60_000;

export interface RelayUnderAttack extends Target {
  readonly pid: number;
}

export interface RowOptions {
  /** Victim sign-ins while the attack runs, one after another. */
  readonly probes: number;
  /** How long the attack runs before the first. */
  readonly warmUpMs: number;
}

export interface Row {
  readonly attack: string;
  readonly probes: readonly Probe[];
  readonly rssKiB: { readonly start: number; readonly peak: number; readonly after: number };
  readonly descriptors: { readonly start: number; readonly after: number };
  readonly tally: Tally;
}

/**
 * The least memory the relay held over a second: a password job still running (tens of megabytes
 * for its moment) is not where the relay rests.
 */
async function restingRssKiB(pid: number): Promise<number> {
  let least = rssKiB(pid);
  for (let i = 0; i < 10; i += 1) {
    await sleep(100);
    least = Math.min(least, rssKiB(pid));
  }
  return least;
}

export async function runRow(relay: RelayUnderAttack, attack: Attack, options: RowOptions): Promise<Row> {
  const start = await attack.prepare(relay);
  const rssStart = await restingRssKiB(relay.pid);
  const descriptorsStart = openDescriptors(relay.pid);
  let peak = rssStart;
  const sampler = setInterval(() => {
    // A relay that has died is reported by the reads after the attack, not from this timer.
    try {
      peak = Math.max(peak, rssKiB(relay.pid));
    } catch {
      clearInterval(sampler);
    }
  }, 100);
  const probes: Probe[] = [];
  let tally: Tally;
  try {
    const running = start();
    await sleep(options.warmUpMs);
    for (let i = 0; i < options.probes; i += 1) probes.push(await probeVictim(relay.url));
    tally = await running.stop();
  } finally {
    clearInterval(sampler);
  }
  const back = () => rssKiB(relay.pid) <= rssStart + aims.rssSlackKiB && openDescriptors(relay.pid) <= descriptorsStart;
  for (const deadline = Date.now() + settleTimeoutMs; !back() && Date.now() < deadline; ) await sleep(250);
  return {
    attack: attack.name,
    probes,
    rssKiB: { start: rssStart, peak, after: rssKiB(relay.pid) },
    descriptors: { start: descriptorsStart, after: openDescriptors(relay.pid) },
    tally,
  };
}

export const failures = (row: Row) => row.probes.flatMap((probe) => ('failure' in probe ? [probe.failure] : []));

/** The probe that took longest, sign-in and request together; undefined when none was served. */
export function slowestProbe(row: Row): { readonly signInMs: number; readonly servedMs: number } | undefined {
  let slowest: { readonly signInMs: number; readonly servedMs: number } | undefined;
  for (const probe of row.probes) {
    if ('failure' in probe) continue;
    if (slowest === undefined || probe.signInMs + probe.servedMs > slowest.signInMs + slowest.servedMs) slowest = probe;
  }
  return slowest;
}

/** "kind ×times; …", the most frequent first, the same kinds added together. */
function timesEach(counts: readonly (readonly [string, number])[]): string {
  const totals = new Map<string, number>();
  for (const [kind, times] of counts) totals.set(kind, (totals.get(kind) ?? 0) + times);
  return [...totals].sort(([, a], [, b]) => b - a).map(([kind, times]) => `${kind} ×${String(times)}`).join('; ');
}

const ms = (value: number | undefined) => (value === undefined ? '-' : `${value.toFixed(0)} ms`);
const mb = (kib: number) => (kib / 1024).toFixed(1);

/** The table as lines of text, each row's figures beside the aims and what its attack met below. */
export function availabilityTable(rows: readonly Row[]): string[] {
  const widths = [44, 10, 10, 8, 26, 8, 10];
  const line = (cells: readonly string[]) =>
    cells.map((cell, i) => (i === 0 ? cell.padEnd(widths[0] ?? 0) : cell.padStart(widths[i] ?? 0))).join('');
  const lines = [
    line(['', 'slowest:', '', '', '', 'RSS', '']),
    line(['attack', 'sign-in', 'request', '≤ 1 s', 'RSS MB start/peak/after', '≤ +20', 'fds']),
  ];
  for (const row of rows) {
    const slowest = slowestProbe(row);
    const withinAim = slowest !== undefined && slowest.signInMs + slowest.servedMs <= aims.servedMs;
    lines.push(
      line([
        row.attack,
        ms(slowest?.signInMs),
        ms(slowest?.servedMs),
        failures(row).length > 0 ? 'REFUSED' : withinAim ? 'yes' : 'no',
        [row.rssKiB.start, row.rssKiB.peak, row.rssKiB.after].map(mb).join(' / '),
        row.rssKiB.after <= row.rssKiB.start + aims.rssSlackKiB ? 'yes' : 'no',
        `${String(row.descriptors.start)}→${String(row.descriptors.after)}`,
      ]),
    );
    const refused = timesEach(failures(row).map((failure) => [failure, 1]));
    if (refused.length > 0) lines.push(`    victim refused: ${refused}`);
    const met = timesEach([...row.tally]);
    if (met.length > 0) lines.push(`    met: ${met}`);
  }
  return lines;
}
