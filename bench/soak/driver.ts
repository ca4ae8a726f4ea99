// Drives the soak: the relay named by VELTO_RELAY on a database of accounts seeded by the tool
// named by VELTO_SEED_ACCOUNTS, CLIENTS of them signed in and sending at a steady rate for MINUTES,
// the relay's memory, descriptors and deliveries printed every 10 s, then whether anything stayed
// behind once the clients have gone.
//   driver.ts MINUTES CLIENTS
import { execFileSync } from 'node:child_process';
import process from 'node:process';
import { setTimeout as sleep } from 'node:timers/promises';
import { RelayProcess, scratchDirectory } from '../../tests/e2e/relay/relayProcess';
import { openDescriptors, rssKiB } from '../../tests/e2e/relay/processFigures';
import { print } from '../support/figures';
import { Population, guildSize } from './population';

const [minutesArgument = '10', clientsArgument = '1000'] = process.argv.slice(2);
const minutes = Number(minutesArgument);
const clients = Number(clientsArgument);
if (!(minutes > 0) || !Number.isInteger(clients) || clients < 2) throw new Error('Usage: driver.ts MINUTES CLIENTS');
const seedTool = process.env.VELTO_SEED_ACCOUNTS ?? '';

const reportEveryMs = 10_000;
/** Each client sends once in this period. */
const sendPeriodMs = 10_000;
const settleTimeoutMs = 60_000;
const rssSlackKiB = 20 * 1024;

const mb = (kib: number) => `${(kib / 1024).toFixed(1)} MB`;
const names = Array.from({ length: clients }, (_, i) => `soak${String(i)}`);
const password = 'soak password';

const scratch = scratchDirectory();
// Password hashes of the lowest cost: a thousand sign-ins then take the relay no time.
execFileSync(seedTool, [scratch.db, password, ...names], { stdio: 'inherit' });
const relay = await RelayProcess.start(scratch.db);
try {
  const figures = () => ({ rss: rssKiB(relay.pid), descriptors: openDescriptors(relay.pid) });
  await sleep(1000);
  const before = figures();
  print(`Soak: ${String(clients)} clients for ${String(minutes)} min, each sending one 150-byte message every ` +
    `${String(sendPeriodMs / 1000)} s (direct and guild in turn, guilds of ${String(guildSize)}).`);
  print(`before the clients: RSS ${mb(before.rss)}, ${String(before.descriptors)} descriptors`);

  const population = await Population.gather(relay.url, names, password);
  const { counts } = population;
  print(`signed in and in guilds: RSS ${mb(rssKiB(relay.pid))}, ${String(openDescriptors(relay.pid))} descriptors`);
  population.startSending(sendPeriodMs);
  const steady: number[] = [];
  let delivered = 0;
  for (let elapsed = reportEveryMs; elapsed <= minutes * 60_000; elapsed += reportEveryMs) {
    await sleep(reportEveryMs);
    const now = figures();
    steady.push(now.rss);
    const errors = [...counts.errors.values()].reduce((a, b) => a + b, 0);
    print(
      `${String(elapsed / 1000).padStart(5)} s  RSS ${mb(now.rss).padStart(9)}  descriptors ${String(now.descriptors).padStart(5)}  ` +
        `deliveries/s ${((counts.delivered - delivered) / (reportEveryMs / 1000)).toFixed(0).padStart(6)}  errors ${String(errors)}`,
    );
    delivered = counts.delivered;
  }
  population.stopSending();
  await sleep(2000);
  print(`sent ${String(counts.sent)} messages; delivered ${String(counts.delivered)} of ${String(counts.due)} due`);
  for (const [kind, times] of counts.errors) print(`  ${kind}: ${String(times)}`);

  await population.leave();
  let after = figures();
  for (const deadline = Date.now() + settleTimeoutMs; after.descriptors > before.descriptors && Date.now() < deadline; ) {
    await sleep(500);
    after = figures();
  }
  await sleep(5000);
  after = figures();
  const [first = NaN, last = NaN] = [steady[0], steady.at(-1)];
  print(`after the clients left: RSS ${mb(after.rss)}, ${String(after.descriptors)} descriptors`);
  print(`  descriptors: ${after.descriptors <= before.descriptors ? 'back to the start' : `${String(after.descriptors - before.descriptors)} more than at the start`}`);
  print(`  RSS: ${mb(after.rss - before.rss)} above the start, ${after.rss <= before.rss + rssSlackKiB ? 'within' : 'OVER'} the slack of ${mb(rssSlackKiB)}`);
  print(`  RSS while sending: ${mb(first)} at the first report, ${mb(last)} at the last (${mb(last - first)} grown)`);
} finally {
  await relay.stop();
  scratch.remove();
}
