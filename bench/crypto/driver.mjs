// Drives the opening benchmark: builds page.ts with Vite, opens it in one headless Chromium and
// alternates the two ways of opening a history, several rounds per history length.
import { dirname, resolve } from 'node:path';
import process from 'node:process';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { build } from 'vite';
import { chromiumLaunchOptions } from '../../tests/support/chromium.mjs';

const HISTORY_LENGTHS = [1_000, 10_000];
// The ratio the cache must reach, by history length; the longer history is shown for scale.
/** @type {ReadonlyMap<number, number>} */
const AIMS = new Map([[1_000, 20]]);
const WARM_UP_ROUNDS = 2;

const here = dirname(fileURLToPath(import.meta.url));
const rounds = Number(process.argv[2] ?? 7);
if (!Number.isInteger(rounds) || rounds < 1) {
  throw new Error(`Rounds must be a whole number above 0, not ${String(process.argv[2])}`);
}

/** The page bundle as one classic script exposing `veltoOpeningBench`. */
async function pageScript() {
  const output = await build({
    configFile: false,
    logLevel: 'warn',
    root: here,
    build: {
      write: false,
      lib: { entry: resolve(here, 'page.ts'), formats: ['iife'], name: 'veltoOpeningBench' },
      // libsodium reads import.meta only to find its files under Node; the browser build inlines them.
      rolldownOptions: { transform: { define: { 'import.meta': '{}' } } },
    },
  });
  for (const result of Array.isArray(output) ? output : [output]) {
    if (!('output' in result)) continue;
    for (const item of result.output) if (item.type === 'chunk') return item.code;
  }
  throw new Error('Vite produced no script');
}

/** @param {string} line */
function print(line) {
  process.stdout.write(`${line}\n`);
}

/** @param {number[]} values */
function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? (sorted[middle] ?? NaN) : ((sorted[middle - 1] ?? NaN) + (sorted[middle] ?? NaN)) / 2;
}

const script = await pageScript();
const browser = await chromium.launch(chromiumLaunchOptions);
try {
  const page = await browser.newPage();
  await page.setContent('<!doctype html><title>Opening benchmark</title>');
  await page.addScriptTag({ content: script });

  /**
   * @param {number} count
   * @param {boolean} cachedFirst
   * @returns {Promise<import('./page').RoundTimes>}
   */
  const round = (count, cachedFirst) =>
    page.evaluate(`veltoOpeningBench.openingRound(${String(count)}, ${String(cachedFirst)})`);

  // Warm-up, not counted: lets the engine optimise both ways of opening.
  for (let index = 0; index < WARM_UP_ROUNDS; index++) await round(1_000, index % 2 === 0);
  print(
    `Opening sealed 200-byte messages from one peer in Chromium ${browser.version()}: ` +
      `medians of ${String(rounds)} rounds, the two ways alternating`,
  );
  print('  messages   shared-key cache   per-message open   ratio     aim   met');
  for (const count of HISTORY_LENGTHS) {
    /** @type {import('./page').RoundTimes[]} */
    const times = [];
    for (let index = 0; index < rounds; index++) times.push(await round(count, index % 2 === 0));
    const cached = median(times.map((time) => time.cachedMs));
    const perMessage = median(times.map((time) => time.perMessageMs));
    const ratio = perMessage / cached;
    const aim = AIMS.get(count);
    const aimCells = aim === undefined ? '      —     —' : `  ≥ ${String(aim)}×   ${ratio >= aim ? 'yes' : ' no'}`;
    print(
      `  ${count.toLocaleString('en').padStart(8)}   ${cached.toFixed(1).padStart(13)} ms` +
        `   ${perMessage.toFixed(1).padStart(13)} ms   ${ratio.toFixed(1).padStart(5)}×${aimCells}`,
    );
  }
} finally {
  await browser.close();
}
