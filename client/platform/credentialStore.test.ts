import { beforeEach, expect, test } from 'vitest';
import { captureConsoleLines } from '../testing/consoleLines';
import { FakeClock } from '../testing/fakeClock';
import {
  loadCredentialStore,
  MEMORY_ONLY_NOTICE,
  REMOVAL_RETRY_MS,
  type CredentialBackend,
  type SecretName,
} from './credentialStore';

let consoleLines: unknown[][];
beforeEach(() => {
  consoleLines = captureConsoleLines();
});

/** A backend whose writes finish only when the test says so; `stored` null: its load fails. */
function recordingBackend(stored: Partial<Record<SecretName, string>> | null) {
  const writes: { name: SecretName; value: string | null; finish: () => void; fail: () => void }[] = [];
  const backend: CredentialBackend = {
    load: () => (stored === null ? Promise.reject(new Error('keyring locked')) : Promise.resolve(stored)),
    write: (name, value) =>
      new Promise<void>((resolve, reject) => {
        const fail = () => {
          reject(new Error('keyring locked'));
        };
        writes.push({ name, value, finish: resolve, fail });
      }),
  };
  return { backend, writes };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

const silentBackend: CredentialBackend = {
  load: () => Promise.reject(new Error('no answer within 2 s')),
  write: () => Promise.reject(new Error('unreachable')),
};

test.each([
  ['no backend', () => loadCredentialStore()],
  ['a backend that does not answer', () => loadCredentialStore(silentBackend)],
])('with %s secrets live in memory and one console line says so', async (_, load) => {
  const store = await load();
  expect(store.get('secretKey')).toBeNull();
  store.set('secretKey', 'k3y');
  store.set('autoLoginPassword', 'pa55');
  await store.settled();
  expect([store.get('secretKey'), store.get('autoLoginPassword')]).toEqual(['k3y', 'pa55']);
  expect(consoleLines).toHaveLength(1);
  expect(consoleLines[0]?.[0]).toBe(MEMORY_ONLY_NOTICE);
});

test('a backend that did not load gets the removals and no values; a failed removal is retried until it lands', async () => {
  const clock = new FakeClock();
  const { backend, writes } = recordingBackend(null);
  const store = await loadCredentialStore(backend, clock);
  consoleLines.length = 0;
  store.set('secretKey', 'k3y');
  const removal = store.remove('autoLoginPassword');
  let finished = false;
  void removal.finished.then(() => {
    finished = true;
  });
  await settle();
  writes[0]?.fail();
  expect(await removal.firstTry).toBe(false);
  expect(consoleLines).toHaveLength(1);

  clock.advance(REMOVAL_RETRY_MS);
  await settle();
  writes[1]?.fail();
  await settle();
  clock.advance(REMOVAL_RETRY_MS);
  await settle();
  expect(finished).toBe(false);
  writes[2]?.finish();
  await settle();
  expect(finished).toBe(true);
  expect(writes.map(({ name, value }) => [name, value])).toEqual(Array(3).fill(['autoLoginPassword', null]));
  expect(consoleLines).toHaveLength(1); // the retries are quiet
  expect(clock.pending).toBe(0);
});

test('a value stored after a failed removal takes its place: no retry deletes it', async () => {
  const clock = new FakeClock();
  const { backend, writes } = recordingBackend({});
  const store = await loadCredentialStore(backend, clock);
  const removal = store.remove('autoLoginPassword');
  await settle();
  writes[0]?.fail();
  expect(await removal.firstTry).toBe(false);
  store.set('autoLoginPassword', 'new');
  clock.advance(REMOVAL_RETRY_MS);
  await removal.finished;
  await settle();
  expect(writes.map(({ value }) => value)).toEqual([null, 'new']);
});

test('reads come from the loaded snapshot; every change is written through, in order, and settled() waits for all', async () => {
  const { backend, writes } = recordingBackend({ secretKey: 'old' });
  const store = await loadCredentialStore(backend);
  expect([store.get('secretKey'), store.get('autoLoginPassword')]).toEqual(['old', null]);

  store.set('autoLoginPassword', 'pa55');
  store.remove('autoLoginPassword');
  store.set('secretKey', 'new');
  expect([store.get('secretKey'), store.get('autoLoginPassword')]).toEqual(['new', null]);
  let allWritten = false;
  void store.settled().then(() => {
    allWritten = true;
  });

  await settle();
  expect(writes.map(({ name, value }) => [name, value])).toEqual([['autoLoginPassword', 'pa55']]);
  writes[0]?.finish();
  await settle();
  writes[1]?.finish();
  await settle();
  expect(allWritten).toBe(false);
  writes[2]?.finish();
  await settle();
  expect(allWritten).toBe(true);
  expect(writes.map(({ name, value }) => [name, value])).toEqual([
    ['autoLoginPassword', 'pa55'],
    ['autoLoginPassword', null],
    ['secretKey', 'new'],
  ]);
  expect(consoleLines).toEqual([]);
});

test('a failed write is logged without the secret, and later writes still go through', async () => {
  const { backend, writes } = recordingBackend({});
  const store = await loadCredentialStore(backend);
  store.set('secretKey', 'k3y');
  store.set('autoLoginPassword', 'pa55');
  await settle();
  writes[0]?.fail();
  await settle();
  expect(writes.map(({ name }) => name)).toEqual(['secretKey', 'autoLoginPassword']);
  expect(store.get('secretKey')).toBe('k3y');
  expect(consoleLines).toHaveLength(1);
  expect(consoleLines[0]?.[0]).toContain('"secretKey"');
  expect(JSON.stringify(consoleLines.flat().map(String))).not.toMatch(/k3y|pa55/);
});
