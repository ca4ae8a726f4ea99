// The relay stays available under attack: each attack in turn runs against one relay at its
// default limits while a user on another address signs in and is served, and once it stops the
// relay's memory and descriptors go back to where they were. How fast the user is served is shown
// by bench/availability, never asserted here: suites share the machine.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { attacks } from './attacks';
import { type RelayUnderAttack, type Row, aims, availabilityTable, failures, runRow } from './availability';
import { RelayFixture } from './relayFixture';
import { sqlite } from './relayProcess';
import { registerVictim } from './victim';

// What shows that each attack met the relay's defences, rather than missing them: any of these.
const pushedBack = new Map([
  ['REGISTER flood', ['ERROR Server busy; try again later']],
  ['LOGIN flood, wrong passwords', ['ERROR Too many failed sign-ins; try again later']],
  ['idle sockets, never signed in', ['connections refused']],
  ['readers that stop reading', ['dropped as slow readers', 'read slower']],
  ['members of a guild at the caps fetching it', ['GUILD_MEMBERS']],
  // The guesses were checked in turn rather than refused as busy.
  ['LOGIN flood from 32 addresses', ['ERROR Invalid username or password']],
]);

let fixture: RelayFixture;
let relay: RelayUnderAttack;
const rows: Row[] = [];

beforeAll(async () => {
  fixture = await RelayFixture.start();
  const { db } = fixture;
  relay = {
    url: fixture.relay.url,
    pid: fixture.relay.pid,
    output: () => fixture.relay.output(),
    sql: (statement) => sqlite(db, statement),
  };
  await registerVictim(relay.url);
});

afterAll(async () => {
  console.log(availabilityTable(rows).join('\n'));
  await fixture.stop();
});

test.each(attacks.map((attack) => ({ name: attack.name, attack })))(
  '$name: the victim is served, memory and descriptors go back',
  async ({ attack }) => {
    const row = await runRow(relay, attack, { probes: 3, warmUpMs: 1000 });
    rows.push(row);
    expect(failures(row)).toEqual([]);
    expect(row.rssKiB.after).toBeLessThanOrEqual(row.rssKiB.start + aims.rssSlackKiB);
    expect(row.descriptors.after).toBeLessThanOrEqual(row.descriptors.start);
    const signs = pushedBack.get(attack.name) ?? ['a sign that the attack met the relay'];
    expect(
      signs.some((sign) => (row.tally.get(sign) ?? 0) > 0),
      JSON.stringify([...row.tally]),
    ).toBe(true);
  },
);
