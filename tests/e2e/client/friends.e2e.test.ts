// Friends in Chromium against the real relay: a request travels from one machine to another, is
// accepted, both lists are fetched afresh, and presence follows the other machine's window.
import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { type Client, ClientFixture, WAIT_MS } from './clientFixture';
import { keyringFor, signUp, signedIn, uniqueName } from './sessionSteps';

let fixture: ClientFixture;

beforeAll(async () => {
  fixture = await ClientFixture.start();
});

afterAll(async () => {
  await fixture.stop();
});

const ONLINE_DOT = 'rgb(90, 143, 110)';
const OFFLINE_DOT = 'rgb(116, 127, 141)';
const NOTHING_LISTED = 'No friends to show... yet!';

/** The requests of `type` the page sent, as parsed JSON. */
const sent = (client: Client, type: string) =>
  client.frames
    .filter((frame) => frame.direction === 'sent')
    .map((frame) => JSON.parse(frame.text) as Record<string, unknown>)
    .filter((request) => request.type === type);

const received = (client: Client, type: string) =>
  client.frames
    .filter((frame) => frame.direction === 'received')
    .map((frame) => JSON.parse(frame.text) as Record<string, unknown>)
    .filter((message) => message.type === type);

/** Opens the desktop friends view through the sidebar. */
async function showFriends(page: Page): Promise<Locator> {
  await page.getByRole('navigation', { name: 'Direct messages' }).getByRole('button', { name: 'Friends' }).click();
  const view = page.getByRole('region', { name: 'Friends', exact: true });
  await view.waitFor();
  return view;
}

/** The current tab's heading and each row's name, status line and presence dot colour. */
function shownTab(view: Locator) {
  return view.getByRole('tabpanel').evaluate((panel) => ({
    heading: panel.querySelector('h3')?.textContent,
    rows: [...panel.querySelectorAll('li')].map((row) => {
      const [name, status] = [...row.querySelectorAll('p')].map((line) => line.textContent);
      const dot = row.querySelector('.relative > span:last-child');
      return { name, status, dot: dot === null ? null : getComputedStyle(dot).backgroundColor };
    }),
    placeholder: panel.querySelector(':scope > p')?.textContent ?? null,
  }));
}

async function expectTab(view: Locator, tab: RegExp, expected: Awaited<ReturnType<typeof shownTab>>) {
  await view.getByRole('tab', { name: tab }).click();
  await expect.poll(() => shownTab(view), { timeout: WAIT_MS }).toEqual(expected);
}

const tabLabel = (view: Locator, tab: RegExp) => view.getByRole('tab', { name: tab }).textContent();

test('request, pending badge, acceptance with both lists fetched afresh, presence; nobody is blocked', async () => {
  const first = await (await fixture.newMachine()).openClient();
  const secondMachine = await fixture.newMachine();
  // Remembered credentials let the second machine's next window sign in by itself.
  await keyringFor(secondMachine);
  const second = await secondMachine.openClient();
  const a = uniqueName('ari');
  const b = uniqueName('bea');
  await signUp(first, a);
  await signUp(second, b);
  const viewOfA = await showFriends(first.page);
  const viewOfB = await showFriends(second.page);
  const nobody = { heading: 'Online — 0', rows: [], placeholder: NOTHING_LISTED };
  expect(await shownTab(viewOfB)).toEqual(nobody);

  await viewOfA.getByRole('button', { name: 'Add Friend' }).click();
  const dialog = first.page.getByRole('dialog', { name: 'Add Friend' });
  await dialog.getByLabel('Username').fill(`  ${b}\t`);
  await dialog.getByRole('button', { name: 'Send Request' }).click();
  await dialog.waitFor({ state: 'detached' });
  expect(sent(first, 'SEND_FRIEND_REQUEST')).toEqual([{ type: 'SEND_FRIEND_REQUEST', recipient: b }]);

  // The request arrives while B looks at the online tab: only the badge tells.
  await expect.poll(() => tabLabel(viewOfB, /^Pending/), { timeout: WAIT_MS }).toBe('Pending1');
  expect(await tabLabel(viewOfA, /^Pending/)).toBe('Pending');
  await expectTab(viewOfB, /^Pending/, {
    heading: 'Pending — 1',
    rows: [{ name: a, status: 'Incoming Friend Request', dot: OFFLINE_DOT }],
    placeholder: null,
  });
  // The narrow arrangement reads the same lists.
  await second.page.setViewportSize({ width: 767, height: 720 });
  const friendsRow = second.page.getByRole('button', { name: /^Friends/ });
  await expect.poll(() => friendsRow.textContent(), { timeout: WAIT_MS }).toBe('Friends1');
  await second.page.setViewportSize({ width: 1280, height: 720 });
  // The view is drawn anew, on its first tab.
  await viewOfB.getByRole('tab', { name: /^Pending/ }).click();

  expect(sent(first, 'FETCH_FRIENDS')).toHaveLength(1);
  expect(sent(second, 'FETCH_FRIENDS')).toHaveLength(1);
  await viewOfB.getByRole('listitem').filter({ hasText: a }).getByRole('button', { name: 'Accept' }).click();
  const [request] = received(second, 'FRIEND_REQUEST_RECEIVED');
  expect(sent(second, 'ACCEPT_FRIEND_REQUEST')).toEqual([{ type: 'ACCEPT_FRIEND_REQUEST', requestId: request?.id }]);
  await expect.poll(() => sent(first, 'FETCH_FRIENDS'), { timeout: WAIT_MS }).toHaveLength(2);
  await expect.poll(() => sent(second, 'FETCH_FRIENDS'), { timeout: WAIT_MS }).toHaveLength(2);
  await expect.poll(() => tabLabel(viewOfB, /^Pending/), { timeout: WAIT_MS }).toBe('Pending');
  expect(await shownTab(viewOfB)).toEqual({ heading: 'Pending — 0', rows: [], placeholder: NOTHING_LISTED });
  const friendOnline = (name: string) => ({
    heading: 'Online — 1',
    rows: [{ name, status: 'Online', dot: ONLINE_DOT }],
    placeholder: null,
  });
  await expectTab(viewOfB, /^Online/, friendOnline(a));
  await expectTab(viewOfA, /^Online/, friendOnline(b));

  // B's only window closes: A sees B go offline, and come back with B's next window.
  await second.page.close();
  await expect.poll(() => shownTab(viewOfA), { timeout: WAIT_MS }).toEqual(nobody);
  await expectTab(viewOfA, /^All/, {
    heading: 'All Friends — 1',
    rows: [{ name: b, status: 'Offline', dot: OFFLINE_DOT }],
    placeholder: null,
  });
  await signedIn(await secondMachine.openClient());
  await expectTab(viewOfA, /^Online/, friendOnline(b));

  await expectTab(viewOfA, /^Blocked/, { heading: 'Blocked', rows: [], placeholder: NOTHING_LISTED });
});
