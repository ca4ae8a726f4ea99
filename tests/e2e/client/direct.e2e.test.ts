// Direct messages in Chromium against the real relay: two machines seal messages to each other,
// the relay's database holds only the boxes, and each side reads them as text, live and from
// history; a user without a key gets plain text.
import type { Locator } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { decryptDirectMessage, initCrypto } from '../../../client/identity/crypto';
import { sqlite } from '../relay/relayProcess';
import { TestClient } from '../relay/testClient';
import { type Client, ClientFixture, type Machine, WAIT_MS } from './clientFixture';
import { conversationPane, messageText, openConversation, sealedBadge, sendFromComposer } from './conversationSteps';
import { keyringFor, signUp, signedIn, uniqueName } from './sessionSteps';

let fixture: ClientFixture;

beforeAll(async () => {
  await initCrypto();
  fixture = await ClientFixture.start();
});

afterAll(async () => {
  await fixture.stop();
});

const someBox: unknown = expect.stringMatching(/^[A-Za-z0-9+/]+={0,2}$/);
// 24 bytes of Base64.
const someNonce: unknown = expect.stringMatching(/^[A-Za-z0-9+/]{32}$/);

interface User {
  readonly name: string;
  readonly machine: Machine;
  readonly client: Client;
  readonly keyring: Map<string, string>;
  readonly publicKey: string;
}

async function signedUpUser(stem: string): Promise<User> {
  const machine = await fixture.newMachine();
  const keyring = await keyringFor(machine);
  const client = await machine.openClient();
  const name = uniqueName(stem);
  await signUp(client, name);
  const publicKey = await client.page.evaluate(() => localStorage.getItem('publicKey'));
  if (publicKey === null) throw new Error(`${name} has no public key after signing up`);
  return { name, machine, client, keyring, publicKey };
}

/** The SEND_MSG requests the page sent, as parsed JSON. */
const sentMessages = (client: Client) =>
  client.frames
    .filter((frame) => frame.direction === 'sent')
    .map((frame) => JSON.parse(frame.text) as Record<string, unknown>)
    .filter((request) => request.type === 'SEND_MSG');

const receivedTypes = (client: Client) =>
  client.frames
    .filter((frame) => frame.direction === 'received')
    .map((frame) => (JSON.parse(frame.text) as { type: string }).type);

interface StoredMessage {
  readonly sender: string;
  readonly recipient: string;
  readonly content: string;
  readonly encrypted: number;
  readonly nonce: string | null;
  readonly senderKey: string | null;
  readonly recipientKey: string | null;
}

/** What the relay's database file holds for the messages between two users, oldest first. */
function storedBetween(first: string, second: string): StoredMessage[] {
  const quoted = (text: string) => `'${text.replaceAll("'", "''")}'`;
  const names = `(${quoted(first)}, ${quoted(second)})`;
  const json = sqlite(
    fixture.db,
    `SELECT json_group_array(json_object('sender', s.username, 'recipient', r.username, 'content', d.content,
       'encrypted', d.encrypted, 'nonce', d.nonce, 'senderKey', d.sender_public_key,
       'recipientKey', d.recipient_public_key))
     FROM (SELECT * FROM direct_messages ORDER BY id) d
     JOIN users s ON s.id = d.sender_id JOIN users r ON r.id = d.recipient_id
     WHERE s.username IN ${names} AND r.username IN ${names}`,
  );
  return JSON.parse(json) as StoredMessage[];
}

/** The content of every message row of the pane, in order, as the page shows it. */
const shownContents = (pane: Locator) => pane.locator('p').allTextContents();

describe('direct messages', () => {
  test('sealed both ways: the relay holds only boxes; both read them as text, live and from history', async () => {
    const a = await signedUpUser('ana');
    const b = await signedUpUser('ben');
    // Markup in a message must arrive as characters, through sealing and opening alike.
    const fromA = `Hi <b>${b.name}</b> & <img src=x onerror="document.title='x'">`;
    const fromB = 'Grüße zurück 👋';

    const paneOfB = await openConversation(b.client, a.name);
    const paneOfA = await openConversation(a.client, b.name);
    await sealedBadge(paneOfA).waitFor();
    await sealedBadge(paneOfB).waitFor();

    await sendFromComposer(paneOfA, fromA);
    await messageText(paneOfB, fromA).waitFor();
    await sendFromComposer(paneOfB, fromB);
    await messageText(paneOfA, fromB).waitFor();
    expect(await paneOfB.locator('b, img').count()).toBe(0);
    expect(await shownContents(paneOfB)).toEqual([fromA, fromB]);

    const sealedFor = (sender: User, recipient: User) => ({
      type: 'SEND_MSG',
      recipient: recipient.name,
      content: someBox,
      nonce: someNonce,
      encrypted: true,
      senderPublicKey: sender.publicKey,
      recipientPublicKey: recipient.publicKey,
    });
    const [sentByA] = sentMessages(a.client);
    const [sentByB] = sentMessages(b.client);
    expect(sentMessages(a.client)).toEqual([sealedFor(a, b)]);
    expect(sentMessages(b.client)).toEqual([sealedFor(b, a)]);

    const stored = storedBetween(a.name, b.name);
    expect(stored).toEqual([
      {
        sender: a.name,
        recipient: b.name,
        content: sentByA?.content,
        encrypted: 1,
        nonce: sentByA?.nonce,
        senderKey: a.publicKey,
        recipientKey: b.publicKey,
      },
      {
        sender: b.name,
        recipient: a.name,
        content: sentByB?.content,
        encrypted: 1,
        nonce: sentByB?.nonce,
        senderKey: b.publicKey,
        recipientKey: a.publicKey,
      },
    ]);
    // Each stored box opens for its recipient to exactly what was typed: no plaintext copy anywhere.
    const secretOf = (user: User) => user.keyring.get('secretKey') ?? '';
    const [boxA, boxB] = stored;
    expect(decryptDirectMessage(boxA?.content ?? '', boxA?.nonce ?? '', a.publicKey, secretOf(b))).toBe(fromA);
    expect(decryptDirectMessage(boxB?.content ?? '', boxB?.nonce ?? '', b.publicKey, secretOf(a))).toBe(fromB);

    // A fresh page holds no local echo: A's own message can only come from the history.
    await a.client.page.reload();
    await signedIn(a.client);
    const sidebar = a.client.page.getByRole('navigation', { name: 'Direct messages' });
    await sidebar.getByRole('button', { name: b.name }).click();
    const reopened = conversationPane(a.client, b.name);
    await messageText(reopened, fromB).waitFor();
    expect(await shownContents(reopened)).toEqual([fromA, fromB]);
    expect(await a.client.page.content()).not.toContain(String(boxA?.content));
  });

  test('a user without a key gets plain text and no badge; what they send shows as text', async () => {
    const a = await signedUpUser('ada');
    // The user name and messages carry markup, bidirectional overrides, zero-width characters and
    // a word far wider than the pane.
    const c = { name: uniqueName('<i>cy</i>'), password: 'pw' };
    const fromC = [
      '<script>document.title="x"</script><b>bold</b>',
      'abc \u202Efdp.exe\u202C done',
      'zero\u200Bwidth\u200Djoin',
      'w'.repeat(600),
    ];
    const relay = await TestClient.connect(fixture.relay.url);
    try {
      await relay.ask({ type: 'REGISTER', username: c.name, password: c.password }, 'REGISTER_SUCCESS');
      await relay.ask({ type: 'LOGIN', username: c.name, password: c.password }, 'LOGIN_SUCCESS');
      for (const content of fromC) relay.send({ type: 'SEND_MSG', recipient: a.name, content });
      await expect.poll(() => storedBetween(a.name, c.name).length, { timeout: WAIT_MS }).toBe(fromC.length);

      const pane = await openConversation(a.client, c.name);
      await expect.poll(() => shownContents(pane), { timeout: WAIT_MS }).toEqual(fromC);
      // The key reply comes before the history on the connection, so it has been handled by now.
      expect(receivedTypes(a.client)).toContain('PUBLIC_KEY');
      expect(await sealedBadge(pane).count()).toBe(0);
      expect(await a.client.page.locator('body script, body b, body i').count()).toBe(0);
      expect(await a.client.page.title()).toBe('Velto');
      expect(await pane.getByRole('heading', { name: c.name, exact: true }).isVisible()).toBe(true);
      const overflowing = await pane
        .locator('p')
        .evaluateAll((rows) => rows.filter((row) => row.scrollWidth > row.clientWidth).length);
      expect(overflowing).toBe(0);

      await sendFromComposer(pane, 'plain reply');
      expect(await relay.next('NEW_MSG')).toMatchObject({ sender: a.name, content: 'plain reply', encrypted: false });
      relay.drain();
    } finally {
      await relay.close();
    }
    expect(sentMessages(a.client)).toEqual([{ type: 'SEND_MSG', recipient: c.name, content: 'plain reply' }]);
    expect(storedBetween(a.name, c.name).at(-1)).toEqual({
      sender: a.name,
      recipient: c.name,
      content: 'plain reply',
      encrypted: 0,
      nonce: null,
      senderKey: null,
      recipientKey: null,
    });
  });

  test('a first message from a stranger adds their row, wide and narrow, and the row opens it', async () => {
    const a = await signedUpUser('abe');
    const stranger = { name: uniqueName('sol'), password: 'pw' };
    const relay = await TestClient.connect(fixture.relay.url);
    try {
      await relay.ask({ type: 'REGISTER', username: stranger.name, password: stranger.password }, 'REGISTER_SUCCESS');
      await relay.ask({ type: 'LOGIN', username: stranger.name, password: stranger.password }, 'LOGIN_SUCCESS');
      relay.send({ type: 'SEND_MSG', recipient: a.name, content: 'hello from nowhere' });
      await expect.poll(() => storedBetween(a.name, stranger.name).length, { timeout: WAIT_MS }).toBe(1);
    } finally {
      await relay.close();
    }

    const { page } = a.client;
    const sidebar = page.getByRole('navigation', { name: 'Direct messages' });
    await sidebar.getByRole('button', { name: stranger.name, exact: true }).click();
    await messageText(conversationPane(a.client, stranger.name), 'hello from nowhere').waitFor();

    // The narrow home list reads the same rows.
    const wide = page.viewportSize();
    await page.keyboard.press('Escape');
    await page.setViewportSize({ width: 400, height: wide?.height ?? 800 });
    try {
      await page.getByRole('button', { name: stranger.name, exact: true }).click();
      await page.getByText('hello from nowhere', { exact: true }).waitFor();
    } finally {
      if (wide !== null) await page.setViewportSize(wide);
    }
  });

  describe('the narrow conversation', () => {
    let a: User;
    let peer: string;
    const chatWindow = () => a.client.page.getByRole('heading', { level: 1, name: peer, exact: true });
    const homeRow = () => a.client.page.getByRole('button', { name: peer, exact: true });

    beforeAll(async () => {
      a = await signedUpUser('ivy');
      peer = uniqueName('pam');
      const relay = await TestClient.connect(fixture.relay.url);
      try {
        await relay.ask({ type: 'REGISTER', username: peer, password: 'pw' }, 'REGISTER_SUCCESS');
        await relay.ask({ type: 'LOGIN', username: peer, password: 'pw' }, 'LOGIN_SUCCESS');
        relay.send({ type: 'SEND_MSG', recipient: a.name, content: 'hi ivy' });
        await homeRow().waitFor({ timeout: WAIT_MS });
      } finally {
        await relay.close();
      }
      await a.client.page.setViewportSize({ width: 400, height: 800 });
    });

    /**
     * Drags the open conversation by its title through `path` (pixels right of the start), a step
     * of `stepPx` every `stepMs`, and releases it at once, still moving.
     */
    async function drag(path: readonly number[], stepPx: number, stepMs: number) {
      const { page } = a.client;
      const box = await chatWindow().boundingBox();
      if (box === null) throw new Error('the conversation is not drawn');
      const [x, y] = [box.x + 10, box.y + box.height / 2];
      await page.mouse.move(x, y);
      await page.mouse.down();
      let at = 0;
      for (const to of path) {
        const steps = Math.max(1, Math.round(Math.abs(to - at) / stepPx));
        for (let step = 1; step <= steps; step += 1) {
          await page.mouse.move(x + at + ((to - at) * step) / steps, y);
          await page.waitForTimeout(stepMs);
        }
        at = to;
      }
      await page.mouse.up();
    }

    // A slow drag moves at most 100 px/s. Flicks are left to the unit table: the speed a real drag
    // is measured at depends on how busy the machine is.
    test.each([
      { name: 'a slow drag short of the distance stays', path: [60], stepPx: 2, stepMs: 20, back: false },
      { name: 'a slow drag past the distance goes back', path: [150], stepPx: 2, stepMs: 20, back: true },
      { name: 'a drag past the distance released moving left stays', path: [150, 110], stepPx: 2, stepMs: 20, back: false },
      { name: 'a quick drag to the left stays', path: [-150], stepPx: 15, stepMs: 5, back: false },
    ])('$name; the draft is there again when it is reopened', async ({ path, stepPx, stepMs, back }) => {
      const draft = `unsent ${path.join(' ')}`;
      if ((await chatWindow().count()) === 0) await homeRow().click();
      await a.client.page.getByText('hi ivy', { exact: true }).waitFor();
      await a.client.page.getByLabel('Message').fill(draft);
      await drag(path, stepPx, stepMs);
      if (back) {
        await chatWindow().waitFor({ state: 'detached' });
        await homeRow().click();
      } else {
        // Springing back to rest takes a moment; it must still be open after it.
        await a.client.page.waitForTimeout(600);
        expect(await chatWindow().isVisible()).toBe(true);
      }
      await expect.poll(() => a.client.page.getByLabel('Message').inputValue(), { timeout: WAIT_MS }).toBe(draft);
    });
  });
});
