// Drives the availability benchmark: the relay suites' availability table against the relay named
// by VELTO_RELAY, with more of the victim's probes per attack, printed beside the aims.
import process from 'node:process';
import { attacks, noAttack } from '../../tests/e2e/relay/attacks';
import { type RelayUnderAttack, type Row, availabilityTable, runRow } from '../../tests/e2e/relay/availability';
import { RelayProcess, scratchDirectory, sqlite } from '../../tests/e2e/relay/relayProcess';
import { registerVictim } from '../../tests/e2e/relay/victim';
import { print } from '../support/figures';

const probes = Number(process.argv[2] ?? 10);
if (!Number.isInteger(probes) || probes < 1) throw new Error(`Probes must be a whole number above 0, not ${String(process.argv[2])}`);

const scratch = scratchDirectory();
const started = await RelayProcess.start(scratch.db);
try {
  const relay: RelayUnderAttack = {
    url: started.url,
    pid: started.pid,
    output: () => started.output(),
    sql: (statement) => sqlite(scratch.db, statement),
  };
  await registerVictim(relay.url);
  const rows: Row[] = [];
  for (const attack of [noAttack, ...attacks]) rows.push(await runRow(relay, attack, { probes, warmUpMs: 2000 }));
  print(
    `Each attack in turn against one velto-relay at its default limits, on loopback. While it runs, the victim ` +
      `(127.0.0.2) connects, signs in with its password and asks FETCH_CONVERSATIONS, ${String(probes)} times one ` +
      'after another; the slowest is shown, "none" being the quiet relay. Aims: served within 1 s in all; RSS back ' +
      'within 20 MiB of its start.',
  );
  for (const line of availabilityTable(rows)) print(`  ${line}`);
} finally {
  await started.stop();
  scratch.remove();
}
