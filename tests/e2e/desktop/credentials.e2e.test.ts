// The desktop host's credential bridge with a real keyring: the page's two secrets go to the Secret
// Service and nowhere else, survive a restart, and a missing, locked or silent keyring gets a
// prompt error instead of a hang or a false "nothing stored".
import { randomUUID } from 'node:crypto';
import { existsSync } from 'node:fs';
import { join } from 'node:path';

import { describe, expect, test } from 'vitest';

import { filesContaining } from './files.ts';
import type { HostProcess, Profile } from './hostProcess.ts';
import { Keyring } from './keyring.ts';
import { type Answer, driverPageUrl } from './probeDriver.ts';
import { ProbeHarness } from './probeHarness.ts';
import { waitFor } from './wait.ts';

const keyringPassword = 'test-keyring-password';
const tooLong = 'the value must be a string of at most 4096 bytes';

describe('desktop credential bridge', () => {
  const harness = ProbeHarness.install();
  const newProfile = () => harness.newProfile();

  type KeyringSetup = 'unlocked' | 'locked' | 'none';

  /** Starts the probe host in `profile` with a keyring as asked, and waits for its page to connect. */
  async function launch(profile: Profile, setup: KeyringSetup = 'unlocked'): Promise<[HostProcess, Keyring?]> {
    let keyring: Keyring | undefined;
    const host = await harness.launch(profile, async (env) => {
      if (setup === 'none') return;
      keyring = harness.track(await Keyring.start(env, setup === 'unlocked' ? keyringPassword : undefined));
    });
    return [host, keyring];
  }

  /** Closes the host's window as a person would, so it ends and its web storage is written out. */
  async function close(host: HostProcess): Promise<void> {
    const [window] = await waitFor('the probe window', async () => {
      const windows = await harness.x11.visibleWindows('^Velto$');
      return windows.length === 1 ? windows : undefined;
    });
    await harness.x11.close(window ?? '');
    expect(await host.waitForExit(10_000)).toEqual({ code: 0, signal: null });
  }

  const done = { type: 'undefined' };
  const loaded = (value: object) => ({ type: 'object', value });
  const errorOf = (answer: Answer): string => ('error' in answer ? answer.error : `no error: ${JSON.stringify(answer)}`);

  test('keeps the page’s secrets in the keyring across a restart, and in no file in the clear', async () => {
    const profile = await newProfile();
    const secretKey = `secret-key-${randomUUID()}`;
    const autoLoginPassword = `pässwörd ✓ ${randomUUID()}`;
    const discarded = `discarded-${randomUUID()}`;
    const marker = `marker-${randomUUID()}`;

    const [first, firstKeyring] = await launch(profile);
    expect(await harness.driver.post({ op: 'load' })).toEqual(loaded({}));
    expect(await harness.driver.post({ op: 'set', name: 'secretKey', value: secretKey })).toEqual(done);
    // Both posted before either is answered, they still land in the order they were asked for. (Out
    // of order, the remove finds nothing about half the time; a few rounds make that show.)
    for (let round = 0; round < 3; round++) {
      const [set, remove] = await Promise.all([
        harness.driver.post({ op: 'set', name: 'autoLoginPassword', value: discarded }),
        harness.driver.post({ op: 'remove', name: 'autoLoginPassword' }),
      ]);
      expect([set, remove]).toEqual([done, done]);
      expect(await harness.driver.post({ op: 'load' })).toEqual(loaded({ secretKey }));
    }
    expect(await harness.driver.post({ op: 'set', name: 'autoLoginPassword', value: autoLoginPassword })).toEqual(done);
    // Other programs see the item as filed: labelled, named, and under the application's schema,
    // which is the application id that also names the web view's data folder.
    const item = await firstKeyring?.item('secretKey');
    expect(item).toMatchObject({ label: 'Velto secretKey', 'attribute.name': 'secretKey', secret: secretKey });
    expect(existsSync(join(profile.dataHome, item?.schema ?? 'no schema'))).toBe(true);
    await harness.driver.remember(marker);
    await close(first);

    // A new session: another bus and another keyring daemon, reading the keyring file.
    const [second] = await launch(profile);
    expect(await harness.driver.post({ op: 'load' })).toEqual(loaded({ secretKey, autoLoginPassword }));
    expect(await harness.driver.post({ op: 'remove', name: 'autoLoginPassword' })).toEqual(done);
    expect(await harness.driver.post({ op: 'load' })).toEqual(loaded({ secretKey }));
    await close(second);
    await harness.stopServices();

    // The search sees what the page keeps in web storage, and none of the secrets anywhere.
    expect(await filesContaining(profile.root, [marker])).not.toEqual([]);
    expect(await filesContaining(profile.root, [secretKey, autoLoginPassword, discarded])).toEqual([]);
    const output = [first, second].flatMap((host) => [...host.stdout, ...host.stderr]).join('\n');
    for (const secret of [secretKey, autoLoginPassword, discarded]) expect(output).not.toContain(secret);
  });

  test('refuses every request but a load, set or remove of the two secrets with a bounded text', async () => {
    await launch(await newProfile());
    const refusals: [unknown, string][] = [
      [{ op: 'get', name: 'secretKey' }, 'unknown operation'],
      [{ op: 'set', name: 'publicKey', value: 'x' }, 'unknown secret name'],
      [{ op: 'remove', name: 'username' }, 'unknown secret name'],
      [{ op: 'set', name: 'secretKey', value: 42 }, tooLong],
      [{ op: 'set', name: 'secretKey', value: 'é'.repeat(2049) }, tooLong],
      [{ op: 'load', name: 'secretKey' }, 'unexpected field'],
      ['load', 'not a credential request'],
      [undefined, 'not a credential request'],
    ];
    for (const [message, error] of refusals) expect(await harness.driver.post(message)).toEqual({ error });
    expect(await harness.driver.post({ op: 'load' })).toEqual(loaded({}));

    // The longest value allowed goes in and comes back whole.
    const longest = 'é'.repeat(2048);
    expect(await harness.driver.post({ op: 'set', name: 'secretKey', value: longest })).toEqual(done);
    expect(await harness.driver.post({ op: 'load' })).toEqual(loaded({ secretKey: longest }));

    // A page from another origin in the same view gets nothing at all.
    const pages = harness.driver.connectedPages;
    await harness.driver.visit(driverPageUrl);
    await harness.driver.pageConnected(pages + 1);
    for (const message of [{ op: 'load' }, { op: 'remove', name: 'secretKey' }]) {
      expect(await harness.driver.post(message)).toEqual({
        error: "the credential store serves only the application's own pages",
      });
    }
  });

  test('without a credential service, says so at once and the page works on', async () => {
    await launch(await newProfile(), 'none');
    const noService = /org\.freedesktop\.secrets was not provided/;
    expect(errorOf(await harness.driver.post({ op: 'load' }))).toMatch(noService);
    expect(errorOf(await harness.driver.post({ op: 'set', name: 'secretKey', value: 'k3y' }))).toMatch(noService);
    expect(await harness.driver.remember('still here')).toEqual(done);
  });

  test('a locked keyring is an error, not an empty one', async () => {
    const profile = await newProfile();
    const [first] = await launch(profile);
    expect(await harness.driver.post({ op: 'set', name: 'secretKey', value: 'k3y' })).toEqual(done);
    await close(first);

    // Without its password the keyring stays locked (and cannot ask for it: there is no prompter).
    await launch(profile, 'locked');
    for (const message of [{ op: 'load' }, { op: 'remove', name: 'secretKey' }]) {
      expect(await harness.driver.post(message)).toEqual({ error: 'the keyring is locked' });
    }
  });

  test('a keyring that stops answering: the bridge gives up after its timeout, and recovers', async () => {
    const [, keyring] = await launch(await newProfile());
    expect(await harness.driver.post({ op: 'load' })).toEqual(loaded({}));

    keyring?.pause();
    expect(errorOf(await harness.driver.post({ op: 'load' }))).toMatch(/^the credential service did not answer within \d+ ms$/);
    expect(await harness.driver.remember('still here')).toEqual(done);

    keyring?.resume();
    expect(await harness.driver.post({ op: 'set', name: 'secretKey', value: 'k3y' })).toEqual(done);
    expect(await harness.driver.post({ op: 'load' })).toEqual(loaded({ secretKey: 'k3y' }));
  });
});
