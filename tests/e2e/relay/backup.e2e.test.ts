// A backup taken while a client keeps sending is one consistent copy: it opens whole, and a relay
// started on it serves every message acknowledged before the backup began.
import { statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { afterAll, beforeAll, expect, test } from 'vitest';
import type { RelayMessageOf } from '../../../client/relay/protocol';
import { RelayFixture } from './relayFixture';
import { RelayProcess, runRelay, sqlite } from './relayProcess';
import { TestClient, password } from './testClient';
import { within } from './within';

type NewMessage = RelayMessageOf<'NEW_MSG'>;

// Enough that the copy is taken with messages on either side of its start.
const acknowledgedBeforeBackup = 40;

let fixture: RelayFixture;

beforeAll(async () => {
  fixture = await RelayFixture.start();
});

afterAll(async () => {
  await fixture.stop();
});

test('a backup taken while messages flow holds every message acknowledged before it began', async () => {
  const ann = await fixture.signUp('ann');
  const bob = await fixture.signUp('bob');
  // Each message is acknowledged when it reaches bob: the relay delivers only what it has stored.
  const acknowledged: NewMessage[] = [];
  const run = { sending: true };
  let readyForBackup = () => {};
  const ready = new Promise<void>((resolve) => { readyForBackup = resolve; });
  const sender = (async () => {
    for (let i = 0; run.sending; i += 1) {
      ann.client.send({ type: 'SEND_MSG', recipient: bob.name, content: `message ${String(i)}` });
      acknowledged.push(await bob.client.next('NEW_MSG'));
      if (acknowledged.length === acknowledgedBeforeBackup) readyForBackup();
    }
  })();
  await within(Promise.race([ready, sender]), `${String(acknowledgedBeforeBackup)} messages acknowledged`);

  const before = [...acknowledged];
  const copy = join(dirname(fixture.db), 'backup.db');
  const backup = await runRelay(['backup', '--db', fixture.db, copy]);
  run.sending = false;
  await sender;
  expect(backup, backup.stderr).toMatchObject({ code: 0 });

  expect(statSync(copy).mode & 0o777).toBe(0o600);
  expect(sqlite(copy, 'PRAGMA integrity_check')).toBe('ok');
  const refused = await runRelay(['backup', '--db', fixture.db, copy]);
  expect(refused.code).toBe(1);
  expect(refused.stderr).toContain('exists already');

  const restored = await RelayProcess.start(copy);
  try {
    const reader = await TestClient.connect(restored.url);
    await reader.ask({ type: 'LOGIN', username: bob.name, password }, 'LOGIN_SUCCESS');
    const { messages } = await reader.ask({ type: 'FETCH_MSGS', withUser: ann.name }, 'HISTORY');
    const kept = new Map(messages.map((message) => [String(message.id), message.content]));
    expect(before.filter((message) => kept.get(String(message.id)) !== message.content)).toEqual([]);
  } finally {
    expect(await restored.stop()).toEqual({ code: 0, signal: null });
  }
});
