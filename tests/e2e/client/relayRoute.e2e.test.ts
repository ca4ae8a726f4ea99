// The browser fixture's relay routing, which every interface suite trusts: frames reach the real
// relay and come back recorded in order, a dropped connection is lost to both sides, and while the
// relay is "down" the page cannot connect at all.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { type Client, ClientFixture, WAIT_MS } from './clientFixture';

const CONNECTED = '✅ Connected to Relay';
const WAITING = 'Connecting to Relay...';

let fixture: ClientFixture;
let client: Client;
let page: Page;

beforeAll(async () => {
  fixture = await ClientFixture.start();
  client = await (await fixture.newMachine()).openClient();
  page = client.page;
});

afterAll(async () => {
  await fixture.stop();
});

const connections = () => client.consoleLines.filter((line) => line === CONNECTED).length;
// The relay logs one line for each connection that ends.
const relayClosures = () => fixture.relay.output().split('\n').filter((line) => line.includes('closed: ')).length;

async function register(name: string) {
  const earlier = client.dialogs.length;
  await page.getByRole('button', { name: 'Register' }).click();
  await page.getByLabel('Username').fill(name);
  await page.getByLabel('Password').fill('pw');
  // Now the submit button; the mode switch reads "Login".
  await page.getByRole('button', { name: 'Register' }).click();
  await expect
    .poll(() => client.dialogs.slice(earlier), { timeout: WAIT_MS })
    .toEqual(['Registration successful! Please login.']);
}

test('frames pass both ways through the real relay and are recorded in order, with the alert they raise', async () => {
  await register('ada');
  const traffic = client.frames.map(({ connection, direction, text }) => ({
    connection,
    direction,
    type: (JSON.parse(text) as { type: string }).type,
  }));
  expect(traffic).toEqual([
    { connection: 0, direction: 'sent', type: 'GET_ACCOUNT_PARAMS' },
    { connection: 0, direction: 'received', type: 'ACCOUNT_PARAMS' },
    { connection: 0, direction: 'sent', type: 'REGISTER_V2' },
    { connection: 0, direction: 'received', type: 'REGISTER_SUCCESS' },
  ]);
  expect(client.sentTypes()).toEqual(['GET_ACCOUNT_PARAMS', 'REGISTER_V2']);
});

test('a dropped connection ends on both sides; the page reconnects on a new connection', async () => {
  await expect.poll(connections, { timeout: WAIT_MS }).toBe(1);
  await client.dropConnection();
  await page.getByText(WAITING).waitFor();
  await expect.poll(relayClosures, { timeout: WAIT_MS }).toBe(1);
  await expect.poll(connections, { timeout: WAIT_MS }).toBe(2);

  await register('bob');
  expect(client.frames.filter((frame) => frame.connection === 1).map((frame) => frame.direction)).toEqual([
    'sent',
    'received',
    'sent',
    'received',
  ]);
  expect(client.sentTypes(1)).toEqual(['GET_ACCOUNT_PARAMS', 'REGISTER_V2']);
});

test('while the relay is down no connection opens; once it is back the page connects', async () => {
  fixture.relayDown = true;
  try {
    await client.dropConnection();
    await page.getByText(WAITING).waitFor();
    // A fourth attempt means the third, the first while down, was refused.
    await expect
      .poll(() => client.consoleLines.filter((line) => line.startsWith('Attempting to connect to:')).length, {
        timeout: WAIT_MS,
      })
      .toBeGreaterThanOrEqual(4);
    expect(connections()).toBe(2);
  } finally {
    fixture.relayDown = false;
  }
  await expect.poll(connections, { timeout: WAIT_MS }).toBe(3);
  await page.getByRole('heading', { name: 'Welcome back!' }).waitFor();
});
