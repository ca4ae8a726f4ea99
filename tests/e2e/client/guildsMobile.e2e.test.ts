// Guilds in the narrow arrangement, in Chromium against the real relay: the rail opens a guild's
// channel list, a channel fills the window and back returns to the list with it still marked, and
// a row opens its channel only when dragged right further than the threshold.
import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Guild } from '../../../client/relay/protocol';
import { type Client, ClientFixture, WAIT_MS } from './clientFixture';
import { createGuild, createGuildDialog, relayAs, sent, serverRail } from './guildSteps';
import { signUp, uniqueName } from './sessionSteps';

const WIDTH = 767;
const HEIGHT = 768;
const OPEN_PX = 80;

let fixture: ClientFixture;
let client: Client;
let page: Page;
const guildName = uniqueName('Dock');
let guild: Guild;

beforeAll(async () => {
  fixture = await ClientFixture.start();
  client = await (await fixture.newMachine({ viewport: { width: 1024, height: HEIGHT } })).openClient();
  page = client.page;
  const me = uniqueName('nia');
  // Signing up ends on the desktop sidebar's sign-out button, which the narrow arrangement lacks.
  await signUp(client, me);
  await page.setViewportSize({ width: WIDTH, height: HEIGHT });
  await page.getByRole('navigation', { name: 'Direct messages', exact: true }).waitFor({ state: 'detached' });
  guild = await createGuild(client, guildName);
  const { relay: owner } = await relayAs(fixture.relay.url, me);
  await owner.ask(
    { type: 'CREATE_CHANNEL', guildId: guild.id, name: 'random', categoryId: 'text-channels', channelType: 'text' },
    'CHANNEL_CREATED',
  );
  await owner.close();
  await row('random').waitFor();
  await serverRail(page).getByRole('button', { name: 'Home', exact: true }).click();
  await channelList().waitFor({ state: 'detached' });
});

afterAll(async () => {
  await fixture.stop();
});

const channelList = () => page.getByRole('list', { name: 'Channels', exact: true });
const row = (name: string) => channelList().getByRole('button', { name, exact: true });
const channelWindow = () => page.getByRole('button', { name: 'Back', exact: true }).locator('xpath=ancestor::div[1]');
const marked = () =>
  channelList()
    .locator('[aria-current="page"]')
    .evaluateAll((rows) => rows.map((element) => element.textContent));

/** Polls until the element covers the window: the channel view slides in on a spring. */
async function coversWindow(element: Locator) {
  await expect
    .poll(() => element.boundingBox(), { timeout: WAIT_MS })
    .toEqual({ x: 0, y: 0, width: WIDTH, height: HEIGHT });
}

/** How far the element is drawn right of its place. */
const offsetOf = (element: Locator) =>
  element.evaluate((node) => new DOMMatrix(getComputedStyle(node).transform).m41);

/**
 * Presses the mouse on the row and drags it `dx` pixels to the right in small steps; the row
 * trails at half the distance until the button is released.
 */
async function drag(target: Locator, dx: number) {
  const box = await target.boundingBox();
  if (box === null) throw new Error('the row is not drawn');
  const y = box.y + box.height / 2;
  await page.mouse.move(box.x + 20, y);
  await page.mouse.down();
  await page.mouse.move(box.x + 20 + dx, y, { steps: 10 });
  await expect.poll(() => offsetOf(target), { timeout: WAIT_MS }).toBe(dx / 2);
  await page.mouse.up();
}

describe('a guild in the narrow arrangement', () => {
  test('rail, channel list, a channel over the whole window, and back with the channel still marked', async () => {
    await serverRail(page).getByRole('button', { name: guildName, exact: true }).click();
    await channelList().waitFor();
    expect(await page.getByRole('heading', { name: guildName, exact: true }).isVisible()).toBe(true);
    expect(await channelList().getByRole('listitem').allTextContents()).toEqual(['general', 'random']);
    expect(await marked()).toEqual(['general']);

    await row('general').click();
    await coversWindow(channelWindow());
    expect(await channelWindow().getByRole('heading', { name: '#general', exact: true }).isVisible()).toBe(true);
    const field = channelWindow().getByLabel('Message');
    await field.fill('from the small window');
    await field.press('Enter');
    await channelWindow().getByText('from the small window', { exact: true }).first().waitFor();
    const [general] = guild.channels ?? [];
    expect(sent(client, 'SEND_GUILD_MSG')).toEqual([
      { type: 'SEND_GUILD_MSG', channelId: general?.id, content: 'from the small window', encrypted: false },
    ]);

    await channelWindow().getByRole('button', { name: 'Back', exact: true }).click();
    await channelList().waitFor();
    expect(await marked()).toEqual(['general']);
  });

  test.each([
    { dx: 40, opens: false },
    { dx: OPEN_PX, opens: false },
    { dx: OPEN_PX + 30, opens: true },
  ])('a drag of $dx px to the right on a row opens its channel: $opens', async ({ dx, opens }) => {
    await channelList().waitFor();
    await drag(row('random'), dx);
    if (opens) {
      await coversWindow(channelWindow());
      expect(await channelWindow().getByRole('heading', { name: '#random', exact: true }).isVisible()).toBe(true);
      await channelWindow().getByRole('button', { name: 'Back', exact: true }).click();
      await channelList().waitFor();
      expect(await marked()).toEqual(['random']);
    } else {
      // The row springs back to rest; the click its release sends is not a tap.
      await expect.poll(() => offsetOf(row('random')), { timeout: WAIT_MS }).toBe(0);
      expect(await channelWindow().count()).toBe(0);
      expect(await marked()).toEqual(['general']);
    }
  });

  test('the create-server dialog opens over the narrow arrangement', async () => {
    await serverRail(page).getByRole('button', { name: 'Add a Server', exact: true }).click();
    const dialog = createGuildDialog(page);
    await dialog.waitFor();
    const box = await dialog.boundingBox();
    expect(box && box.x >= 0 && box.x + box.width <= WIDTH).toBe(true);
    // The dialog is what a click in its middle reaches, not the list beneath it.
    const reached = await page.evaluate(
      ({ x, y }) => document.elementFromPoint(x, y)?.closest('[role="dialog"]') !== null,
      { x: WIDTH / 2, y: HEIGHT / 2 },
    );
    expect(reached).toBe(true);
    await dialog.getByRole('button', { name: 'Cancel', exact: true }).click();
    await dialog.waitFor({ state: 'detached' });
    expect(await channelList().isVisible()).toBe(true);
  });
});
