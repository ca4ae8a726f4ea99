// The signed-in frame in Chromium: which arrangement each window width gets, that the navigation
// survives a width change, what Escape closes, and the colours and sizes that define each view.
import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { TestClient, freshKeys } from '../relay/testClient';
import { type Client, ClientFixture, WAIT_MS } from './clientFixture';
import { settle } from './computedStyles';
import { conversationPane, openConversation, sealedBadge, sendFromComposer } from './conversationSteps';
import { signUp, uniqueName } from './sessionSteps';

const HEIGHT = 768;
const WIDE = 1024;
const MOBILE = 767;

let fixture: ClientFixture;
let client: Client;
let page: Page;
const me = uniqueName('lee');
// A user with a key, so that the conversation carries the sealed badge.
const peer = uniqueName('pat');

beforeAll(async () => {
  fixture = await ClientFixture.start();
  const relay = await TestClient.connect(fixture.relay.url);
  await relay.ask({ type: 'REGISTER', username: peer, password: 'pw', ...freshKeys() }, 'REGISTER_SUCCESS');
  await relay.close();
  client = await (await fixture.newMachine({ viewport: { width: WIDE, height: HEIGHT } })).openClient();
  page = client.page;
  await signUp(client, me);
  const pane = await openConversation(client, peer);
  await sendFromComposer(pane, 'hello');
  await pane.getByText('hello', { exact: true }).waitFor();
  await page.keyboard.press('Escape');
  await pane.waitFor({ state: 'detached' });
});

afterAll(async () => {
  await fixture.stop();
});

const rail = () => page.getByRole('button', { name: 'Add a Server', exact: true }).locator('xpath=ancestor::nav[1]');
const sidebar = () => page.getByRole('navigation', { name: 'Direct messages', exact: true });
const mainArea = () => page.locator('main');
const welcomeTitle = () => page.getByText('VELTO!', { exact: true });
const homeList = () =>
  page.getByRole('heading', { name: 'Direct Messages', exact: true }).locator('xpath=ancestor::div[1]');
const mobileChat = () => page.getByRole('button', { name: 'Back', exact: true }).locator('xpath=ancestor::div[1]');
const pane = () => conversationPane(client, peer);
const friendsView = () => page.getByRole('region', { name: 'Friends', exact: true });
const profilePanel = () => page.getByRole('dialog', { name: me, exact: true });
const addFriendDialog = () => page.getByRole('dialog', { name: 'Add Friend', exact: true });

/** Sets the window's width and waits for the arrangement to follow its resize event. */
async function resize(width: number) {
  await page.setViewportSize({ width, height: HEIGHT });
  await sidebar().waitFor({ state: width >= 768 ? 'visible' : 'detached' });
}

/** Where an element sits, or null when it is not drawn. */
async function placeOf(element: Locator) {
  if ((await element.count()) === 0) return null;
  const box = await element.boundingBox();
  return box && { x: box.x, y: box.y, width: box.width, height: box.height };
}

/** Polls until the element covers the window: the narrow conversation slides in on a spring. */
async function coversWindow(element: Locator, width: number) {
  await expect.poll(() => placeOf(element), { timeout: WAIT_MS }).toEqual({ x: 0, y: 0, width, height: HEIGHT });
}

/** Chooses the conversation from whichever list the arrangement shows. */
async function chooseConversation() {
  const list = (await sidebar().count()) > 0 ? sidebar() : homeList();
  // Matched loosely: the row's accessible name is the user name.
  await list.getByRole('button', { name: peer }).click();
}

type View = 'welcome' | 'conversation' | 'friends' | 'mobile home' | 'mobile conversation';

/** Brings the window to the view, whatever it showed before. */
async function show(view: View): Promise<void> {
  const wide = view === 'welcome' || view === 'conversation' || view === 'friends';
  await resize(wide ? WIDE : MOBILE);
  await page.mouse.move(0, HEIGHT - 1);
  if (view === 'welcome' || view === 'mobile home') {
    await page.keyboard.press('Escape');
    await rail().getByRole('button', { name: 'Home', exact: true }).click();
  } else if (view === 'friends') {
    await sidebar().getByRole('button', { name: 'Friends', exact: true }).click();
  } else if ((await pane().count()) === 0 && (await mobileChat().count()) === 0) {
    await chooseConversation();
  }
}

describe('arrangements', () => {
  test.each([
    { width: WIDE, arrangement: 'rail, sidebar and main area' },
    { width: 768, arrangement: 'rail, sidebar and main area' },
    { width: MOBILE, arrangement: 'rail beside the home list' },
  ])('at $width px: $arrangement', async ({ width }) => {
    await resize(width);
    const desktop = width >= 768;
    await expect.poll(() => placeOf(rail()), { timeout: WAIT_MS }).toEqual({ x: 0, y: 0, width: 72, height: HEIGHT });
    // The narrow rail carries a 1 px line on its right.
    const beside = desktop ? 72 : 73;
    const expected = {
      sidebar: desktop ? { x: beside, y: 0, width: 240, height: HEIGHT } : null,
      main: desktop ? { x: beside + 240, y: 0, width: width - beside - 240, height: HEIGHT } : null,
      welcome: desktop,
      homeList: desktop ? null : { x: beside, y: 0, width: width - beside, height: HEIGHT },
    };
    expect({
      sidebar: await placeOf(sidebar()),
      main: await placeOf(mainArea()),
      welcome: await welcomeTitle().isVisible(),
      homeList: await placeOf(homeList()),
    }).toEqual(expected);
    if (width <= 768) {
      const heights = await page.getByRole('button').evaluateAll((buttons) =>
        buttons.map((button) => button.getBoundingClientRect().height),
      );
      expect(Math.min(...heights)).toBeGreaterThanOrEqual(44);
    }
  });

  test('a conversation open on the desktop fills a narrowed window; back returns to the home list', async () => {
    await show('welcome');
    const before = client.sentTypes().length;
    await chooseConversation();
    await sealedBadge(pane()).waitFor();
    await expect.poll(() => client.sentTypes().slice(before), { timeout: WAIT_MS }).toEqual(['FETCH_MSGS']);

    await resize(MOBILE);
    await coversWindow(mobileChat(), MOBILE);
    expect(await mobileChat().getByRole('heading', { name: peer }).isVisible()).toBe(true);
    expect(await mobileChat().getByText('hello', { exact: true }).isVisible()).toBe(true);

    await mobileChat().getByRole('button', { name: 'Back', exact: true }).click();
    await homeList().waitFor();
    expect(await mobileChat().count()).toBe(0);

    // And the other way: a conversation chosen on the narrow list is the one the desktop shows.
    await chooseConversation();
    await coversWindow(mobileChat(), MOBILE);
    await resize(WIDE);
    await pane().waitFor();
    // Width changes alone change no selection, so the only requests are the two choices' history.
    expect(client.sentTypes().slice(before)).toEqual(['FETCH_MSGS', 'FETCH_MSGS']);
  });

  test('Escape closes the open conversation and nothing else, in either arrangement', async () => {
    await show('conversation');
    await pane().getByRole('button', { name: `Profile of ${me}` }).click();
    await profilePanel().waitFor();
    await page.keyboard.press('Escape');
    await pane().waitFor({ state: 'detached' });
    await welcomeTitle().waitFor();
    await page.keyboard.press('Escape');
    expect(await profilePanel().isVisible()).toBe(true);
    await profilePanel().getByRole('button', { name: 'Close' }).click();

    await sidebar().getByRole('button', { name: 'Friends', exact: true }).click();
    await friendsView().getByRole('button', { name: 'Add Friend', exact: true }).click();
    await addFriendDialog().waitFor();
    await page.keyboard.press('Escape');
    expect(await addFriendDialog().isVisible()).toBe(true);
    expect(await friendsView().isVisible()).toBe(true);
    await addFriendDialog().getByRole('button', { name: 'Cancel' }).click();

    await resize(MOBILE);
    await chooseConversation();
    await coversWindow(mobileChat(), MOBILE);
    await page.keyboard.press('Escape');
    await homeList().waitFor();
    expect(await mobileChat().count()).toBe(0);
  });
});

describe('computed styles', () => {
  test.each<{ view: View; name: string; element: () => Locator; expected: Record<string, string> }>([
    {
      view: 'welcome',
      name: 'the rail',
      element: rail,
      expected: { width: '72px', 'background-color': 'rgb(10, 10, 11)' },
    },
    {
      view: 'welcome',
      name: 'the sidebar',
      element: sidebar,
      expected: {
        width: '240px',
        'background-color': 'rgb(17, 17, 19)',
        'border-right-width': '1px',
        'border-right-color': 'rgb(10, 10, 11)',
      },
    },
    {
      view: 'welcome',
      name: 'the user bar',
      element: () => page.getByRole('button', { name: 'Sign out', exact: true }).locator('xpath=..'),
      expected: { height: '56px', 'background-color': 'rgb(10, 10, 11)' },
    },
    {
      view: 'welcome',
      name: 'the product name',
      element: welcomeTitle,
      expected: { 'font-size': '60px', 'font-weight': '900', 'line-height': '60px', color: 'rgb(255, 255, 255)' },
    },
    {
      view: 'conversation',
      name: 'the header',
      element: () => pane().locator('header'),
      expected: { height: '48px', 'border-bottom-width': '1px', 'border-bottom-color': 'rgb(10, 10, 11)' },
    },
    {
      view: 'conversation',
      name: 'the sealed badge',
      element: () => sealedBadge(pane()),
      expected: { color: 'rgb(5, 223, 114)', 'font-size': '12px' },
    },
    {
      view: 'friends',
      name: 'the "Add Friend" button',
      element: () => friendsView().getByRole('button', { name: 'Add Friend', exact: true }),
      expected: {
        'background-color': 'rgb(90, 143, 110)',
        color: 'rgb(255, 255, 255)',
        'font-size': '14px',
        'border-radius': '4px',
      },
    },
    {
      view: 'mobile home',
      name: 'the home list',
      element: homeList,
      expected: { 'background-color': 'rgb(17, 17, 19)' },
    },
    {
      view: 'mobile conversation',
      name: 'the full-window conversation',
      element: mobileChat,
      expected: { 'background-color': 'rgb(10, 10, 11)', position: 'fixed', width: `${String(MOBILE)}px` },
    },
    {
      view: 'mobile conversation',
      name: 'its header',
      element: () => mobileChat().locator('header'),
      expected: { height: '64px' },
    },
  ])('$view: $name', async ({ view, element, expected }) => {
    await show(view);
    await settle(element(), expected);
  });
});

// Last: the history it delivers replaces the messages the tests above rely on.
describe('long conversations', () => {
  test('a long history opens at its newest message with the composer in the window and few rows drawn', async () => {
    await show('conversation');
    const messages = Array.from({ length: 2000 }, (_, index) => ({
      id: index + 1,
      sender: peer,
      recipient: me,
      content: `line ${String(index)}`,
      timestamp: 1_700_000_000 + index,
    }));
    client.deliver(JSON.stringify({ type: 'HISTORY', messages }));
    await expect.poll(() => pane().getByText('line 1999', { exact: true }).isVisible(), { timeout: WAIT_MS }).toBe(true);
    const composer = await pane().getByLabel('Message').boundingBox();
    expect(composer && composer.y + composer.height).toBeLessThanOrEqual(HEIGHT);
    expect(await pane().getByText(/^line \d+$/).count()).toBeLessThan(100);
  });
});
