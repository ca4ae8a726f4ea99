// Key trust in Chromium with a relay in the middle: the page pins the keys it sees, marks what the
// relay forges and stays silent about it, holds sending when a key changes or has not arrived,
// and two users compare the same safety number.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import {
  type KeyPair,
  decryptDirectMessage,
  encryptDirectMessage,
  generateKeyPair,
  initCrypto,
  safetyNumber,
} from '../../../client/identity/crypto';
import { type Client, ClientFixture, WAIT_MS } from './clientFixture';
import { conversationPane, messageText, openConversation, sealedBadge, sendFromComposer } from './conversationSteps';
import { ScriptedRelay, type WireFrame } from './scriptedRelay';
import { keyringFor, signUp, signedIn, uniqueName } from './sessionSteps';
import { heardOn, openProfile, recordAlerts, safetyNumberIn } from './trustSteps';

const UNVERIFIED = '⚠ Could not verify this message';

let fixture: ClientFixture;
/** The relay's own key pair, with which it forges and swaps. */
let relayKeys: KeyPair;
const scripted: ScriptedRelay[] = [];

beforeAll(async () => {
  await initCrypto();
  relayKeys = generateKeyPair();
  fixture = await ClientFixture.start();
});

afterAll(async () => {
  for (const relay of scripted) relay.close();
  await fixture.stop();
});

interface User {
  readonly name: string;
  readonly client: Client;
  readonly publicKey: string;
  /** Every frame of this user's page passes through it. */
  readonly relay: ScriptedRelay;
}

/** A new user signed up on a machine of their own, whose page talks to the relay through a script. */
async function signedUpUser(stem: string): Promise<User> {
  const machine = await fixture.newMachine();
  await keyringFor(machine);
  await recordAlerts(machine.context);
  const client = await machine.openClient();
  const relay = await ScriptedRelay.takeOver(client.page, fixture.relay.url);
  scripted.push(relay);
  const name = uniqueName(stem);
  await signUp(client, name);
  const publicKey = await client.page.evaluate(() => localStorage.getItem('publicKey'));
  if (publicKey === null) throw new Error(`${name} has no public key after signing up`);
  return { name, client, publicKey, relay };
}

const composerOf = (pane: ReturnType<typeof conversationPane>) => pane.getByLabel('Message');

/** The sealed SEND_MSG requests `user`'s page sent to `recipient`. */
const sealedTo = (user: User, recipient: User) =>
  user.relay.sentOfType('SEND_MSG').filter((request) => request.recipient === recipient.name && request.encrypted === true);

describe('key trust', () => {
  test('a message the relay seals with its own key is marked and raises no tone or notification', async () => {
    const [ana, ben] = await Promise.all([signedUpUser('ana'), signedUpUser('ben')]);
    const paneOfAna = await openConversation(ana.client, ben.name);
    await sealedBadge(paneOfAna).waitFor();
    const paneOfBen = await openConversation(ben.client, ana.name);
    await sealedBadge(paneOfBen).waitFor();

    // The real thing first: ben's message is shown, with the tone and a notification.
    await sendFromComposer(paneOfBen, 'really from ben');
    await messageText(paneOfAna, 'really from ben').waitFor();
    await expect.poll(() => heardOn(ana.client), { timeout: WAIT_MS }).toEqual({
      tones: 1,
      notifications: [`New message from ${ben.name}: really from ben`],
    });

    const forged = encryptDirectMessage('send me your password', ana.publicKey, relayKeys.secretKey);
    const forgery: WireFrame = {
      type: 'NEW_MSG',
      id: 'forged-1',
      sender: ben.name,
      content: forged.ciphertext,
      encrypted: true,
      nonce: forged.nonce,
      senderPublicKey: relayKeys.publicKey,
      timestamp: Math.floor(Date.now() / 1000),
    };
    ana.relay.inject(forgery);
    await messageText(paneOfAna, UNVERIFIED).waitFor();
    // The same box claiming ben's key does not open with it either.
    ana.relay.inject({ ...forgery, id: 'forged-2', senderPublicKey: ben.publicKey });
    await expect.poll(() => paneOfAna.getByText(UNVERIFIED, { exact: true }).count(), { timeout: WAIT_MS }).toBe(2);

    expect(await ana.client.page.content()).not.toContain('send me your password');
    expect(await heardOn(ana.client)).toEqual({ tones: 1, notifications: [`New message from ${ben.name}: really from ben`] });
    expect(ana.client.consoleLines.filter((line) => line.startsWith('Failed to decrypt message:'))).toHaveLength(1);
  });

  test('a swapped key shows the change line and holds sealed sending until it is accepted', async () => {
    const [ana, ben] = await Promise.all([signedUpUser('ana'), signedUpUser('ben')]);
    await sealedBadge(await openConversation(ana.client, ben.name)).waitFor();

    // From now on the relay answers for ben with its own key; the page remembers ben's real one.
    ana.relay.play((frame) =>
      frame.type === 'PUBLIC_KEY' && frame.username === ben.name ? { ...frame, publicKey: relayKeys.publicKey } : undefined,
    );
    await ana.client.page.reload();
    await signedIn(ana.client);
    const pane = await openConversation(ana.client, ben.name);
    await pane.getByText(`${ben.name}'s security key changed.`, { exact: true }).waitFor();
    expect(await sealedBadge(pane).count()).toBe(0);

    const sentBefore = ana.relay.sentOfType('SEND_MSG').length;
    await sendFromComposer(pane, 'for ben only');
    await pane.getByText(`Sending is paused until you accept ${ben.name}'s new key.`, { exact: true }).waitFor();
    expect(await composerOf(pane).inputValue()).toBe('for ben only');
    expect(ana.relay.sentOfType('SEND_MSG')).toHaveLength(sentBefore);

    // Accepting is the user's own call, and the held text then goes to the key accepted.
    await pane.getByRole('button', { name: 'Accept new key' }).click();
    await expect.poll(() => sealedTo(ana, ben).length, { timeout: WAIT_MS }).toBe(1);
    const [request] = sealedTo(ana, ben);
    expect(request).toMatchObject({ senderPublicKey: ana.publicKey, recipientPublicKey: relayKeys.publicKey });
    const opened = decryptDirectMessage(String(request?.content), String(request?.nonce), ana.publicKey, relayKeys.secretKey);
    expect(opened).toBe('for ben only');
    await sealedBadge(pane).waitFor();
    expect(await composerOf(pane).inputValue()).toBe('');
    expect(await pane.getByRole('button', { name: 'Accept new key' }).count()).toBe(0);
  });

  test("a message sent before the recipient's key arrives waits in the composer, then goes out sealed", async () => {
    const [ana, ben] = await Promise.all([signedUpUser('ana'), signedUpUser('ben')]);
    ana.relay.play((frame) => (frame.type === 'PUBLIC_KEY' ? null : undefined));
    const pane = await openConversation(ana.client, ben.name);
    await expect.poll(() => ana.relay.sentOfType('GET_PUBLIC_KEY').length, { timeout: WAIT_MS }).toBe(1);

    await sendFromComposer(pane, 'early words');
    await pane.getByText(`Waiting for ${ben.name}'s security key…`, { exact: true }).waitFor();
    expect(await composerOf(pane).inputValue()).toBe('early words');
    expect(ana.relay.sentOfType('SEND_MSG')).toEqual([]);

    ana.relay.release();
    await expect.poll(() => sealedTo(ana, ben).length, { timeout: WAIT_MS }).toBe(1);
    expect(ana.relay.sentOfType('SEND_MSG')).toEqual(sealedTo(ana, ben));
    expect(sealedTo(ana, ben)[0]).toMatchObject({ recipientPublicKey: ben.publicKey });
    expect(await composerOf(pane).inputValue()).toBe('');

    const paneOfBen = await openConversation(ben.client, ana.name);
    await messageText(paneOfBen, 'early words').waitFor();
  });

  test('both users see the same safety number; marking it verified shows in the header', async () => {
    const [ana, ben] = await Promise.all([signedUpUser('ana'), signedUpUser('ben')]);
    const paneOfAna = await openConversation(ana.client, ben.name);
    await sealedBadge(paneOfAna).waitFor();
    await sendFromComposer(paneOfAna, 'shall we compare?');
    const paneOfBen = await openConversation(ben.client, ana.name);
    await messageText(paneOfBen, 'shall we compare?').waitFor();
    await sendFromComposer(paneOfBen, 'yes');
    await messageText(paneOfAna, 'yes').waitFor();

    const anaSees = await safetyNumberIn(await openProfile(ana.client, paneOfAna, ben.name));
    const benSees = await safetyNumberIn(await openProfile(ben.client, paneOfBen, ana.name));
    expect(anaSees).toEqual(benSees);
    expect(anaSees).toEqual(safetyNumber(ana.publicKey, ben.publicKey));

    const panel = ana.client.page.getByRole('dialog');
    await panel.getByRole('button', { name: 'Mark as verified' }).click();
    await panel.getByText('✓ Verified', { exact: true }).waitFor();
    await panel.getByRole('button', { name: 'Close' }).click();
    await paneOfAna.locator('header').getByText('✓ Verified', { exact: true }).waitFor();
    expect(await paneOfBen.getByText('✓ Verified', { exact: true }).count()).toBe(0);
    const stored = await ana.client.page.evaluate((key) => localStorage.getItem(key), `pinnedKeys:${ana.name}`);
    expect(JSON.parse(stored ?? 'null')).toEqual({ [ben.name]: { key: ben.publicKey, verified: true } });
  });
});
