// A guild's settings in Chromium against the real relay: the owner manages categories, roles and
// members' roles, and every change shows once the relay's event arrives, in the settings and in
// the other member's window; a member without rank is refused by the relay; a rename is kept by the
// relay and reaches the other member, also after a reconnection, while with a relay that keeps no
// settings it stays in the window; narrowing the window puts the settings away; names and colours
// from users stay inert.
import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Guild, Id, Role } from '../../../client/relay/protocol';
import { type Client, ClientFixture, WAIT_MS } from './clientFixture';
import { settle } from './computedStyles';
import {
  banner,
  channelView,
  createGuild,
  guildSidebar,
  memberLayout,
  memberLook,
  members,
  railButton,
  received,
  relayAs,
  sent,
} from './guildSteps';
import { ScriptedRelay, type WireFrame } from './scriptedRelay';
import { logIn, register, signUp, signedIn, uniqueName, waitForDialog } from './sessionSteps';

const WIDE = { width: 1280, height: 800 };
const MUTED = 'rgb(156, 163, 175)';
const PWNED = 'window.__pwned=1';

interface User {
  readonly name: string;
  readonly client: Client;
  readonly page: Page;
}

let fixture: ClientFixture;
let a: User;
let b: User;
let guild: Guild;
let userIdOfB: Id;
/** The guild's name as the relay keeps it; the overview renames it. */
let shownName = uniqueName('Keep');

async function newUser(stem: string, enter: (client: Client, name: string) => Promise<void>): Promise<User> {
  const client = await (await fixture.newMachine({ viewport: WIDE })).openClient();
  const name = uniqueName(stem);
  await enter(client, name);
  return { name, client, page: client.page };
}

beforeAll(async () => {
  fixture = await ClientFixture.start();
  a = await newUser('ana', signUp);
  guild = await createGuild(a.client, shownName);
  // The member joins by code on a connection of their own before signing in, so that their window
  // receives the guild with its list at sign-in.
  b = await newUser('ben', async (client, name) => {
    await register(client, name, 'pw');
    const { relay, userId } = await relayAs(fixture.relay.url, name);
    await relay.ask({ type: 'JOIN_GUILD', inviteCode: guild.id.slice(0, 8) }, 'GUILD_CREATED');
    await relay.close();
    userIdOfB = userId;
    await logIn(client, name, 'pw');
    await signedIn(client);
  });
  await openGuild(b);
  // The owner's member list was fetched before the member joined.
  await railButton(a.page, 'Home').click();
  await openGuild(a);
  await members(a.page).getByRole('button', { name: b.name }).waitFor();
});

afterAll(async () => {
  await fixture.stop();
});

async function openGuild(user: User) {
  await railButton(user.page, shownName).click();
  await channelView(user.page, 'general').waitFor();
}

const settingsOf = (page: Page) => page.getByRole('dialog', { name: 'Server settings', exact: true });
const settingsNav = (page: Page) => page.getByRole('navigation', { name: 'Server settings', exact: true });

/** Opens the guild's settings from its banner and selects `tab` in their navigation. */
async function openSettings(page: Page, tab: string): Promise<Locator> {
  await banner(page).click();
  await settingsNav(page).getByRole('button', { name: tab, exact: true }).click();
  return settingsOf(page);
}

async function closeSettings(page: Page) {
  await settingsOf(page).getByRole('button', { name: 'Close', exact: true }).click();
  await settingsOf(page).waitFor({ state: 'detached' });
}

const boardColumns = (settings: Locator) =>
  settings.getByRole('region').evaluateAll((columns) => columns.map((column) => column.getAttribute('aria-label')));

async function createCategory(settings: Locator, name: string) {
  await settings.getByRole('button', { name: 'Create Category', exact: true }).click();
  await settings.getByLabel('Category name').fill(name);
  await settings.getByRole('button', { name: 'Create', exact: true }).click();
}

/** The rows of the roles tab, each as its text: name, then "Hoisted" where shown, then "Edit". */
const roleRows = (settings: Locator) => settings.getByRole('listitem').filter({ hasText: /Edit$/ });
const roleRow = (settings: Locator, name: string) => roleRows(settings).filter({ hasText: name });

async function createRole(settings: Locator, name: string) {
  await settings.getByRole('button', { name: 'Create Role', exact: true }).click();
  await settings.getByLabel('New role name').fill(name);
  await settings.getByRole('button', { name: 'Create', exact: true }).click();
}

const roleEditor = (page: Page) => page.getByRole('dialog', { name: /^Edit Role: / });

/** The role the owner's window last heard created under `name`. */
function createdRole(name: string): Role {
  const role = received(a.client, 'ROLE_CREATED').find((event) => event.role.name === name)?.role;
  if (role === undefined) throw new Error(`no role "${name}" was created`);
  return role;
}

async function deleteRole(settings: Locator, name: string) {
  await roleRow(settings, name).hover();
  await roleRow(settings, name).getByRole('button', { name: 'Delete role', exact: true }).click();
}

const CONFIRM_DELETE = 'Are you sure you want to delete this role?';

describe('the owner manages the guild through its settings', () => {
  test('a category made on the board joins "Uncategorized" when the relay confirms it, and goes when deleted', async () => {
    const settings = await openSettings(a.page, 'Categories');
    expect(await boardColumns(settings)).toEqual(['Uncategorized']);

    await createCategory(settings, '  Plans  ');
    // "#general" belongs to no category, so it stays reachable beside the new one.
    await expect.poll(() => boardColumns(settings), { timeout: WAIT_MS }).toEqual(['Uncategorized', 'Plans']);
    const [created] = received(a.client, 'CATEGORY_CREATED');
    expect(sent(a.client, 'CREATE_CATEGORY')).toEqual([{ type: 'CREATE_CATEGORY', guildId: guild.id, name: 'Plans' }]);
    await guildSidebar(b.page).getByRole('region', { name: 'Plans', exact: true }).waitFor();

    // The delete control only shows under the pointer, and asks nothing.
    const dialogsBefore = a.client.dialogs.length;
    await settings.getByRole('region', { name: 'Plans' }).hover();
    await settings.getByTitle('Delete Category').click();
    await expect.poll(() => boardColumns(settings), { timeout: WAIT_MS }).toEqual(['Uncategorized']);
    expect(sent(a.client, 'DELETE_CATEGORY')).toEqual([
      { type: 'DELETE_CATEGORY', guildId: guild.id, categoryId: created?.category.id },
    ]);
    await guildSidebar(b.page).getByRole('region', { name: 'Plans', exact: true }).waitFor({ state: 'detached' });
    expect(a.client.dialogs.slice(dialogsBefore)).toEqual([]);
    await closeSettings(a.page);
  });

  test('a role is created, then renamed, recoloured and shown apart through the editor', async () => {
    const settings = await openSettings(a.page, 'Roles');
    await createRole(settings, '  Crew  ');
    await expect.poll(() => roleRows(settings).allTextContents(), { timeout: WAIT_MS }).toEqual(['CrewEdit']);
    expect(sent(a.client, 'CREATE_ROLE')).toEqual([
      { type: 'CREATE_ROLE', guildId: guild.id, name: 'Crew', color: '#99aab5', hoist: false },
    ]);
    const crew = createdRole('Crew');

    await roleRow(settings, 'Crew').hover();
    await roleRow(settings, 'Crew').getByRole('button', { name: 'Edit', exact: true }).click();
    const editor = roleEditor(a.page);
    await editor.getByLabel('Role Name').fill('Captains');
    await editor.getByLabel('Role Color', { exact: true }).fill('#1ABC9C');
    expect(await editor.getByLabel('Pick role color').inputValue()).toBe('#1abc9c');
    const hoist = editor.getByRole('switch', { name: 'Display separately' });
    expect(await hoist.getAttribute('aria-checked')).toBe('false');
    await hoist.click();
    expect(await hoist.getAttribute('aria-checked')).toBe('true');
    expect(await a.page.getByRole('dialog', { name: 'Edit Role: Captains', exact: true }).isVisible()).toBe(true);
    await editor.getByRole('button', { name: 'Save Changes', exact: true }).click();
    await editor.waitFor({ state: 'detached' });

    // The switch writes a number, which alone earns the tag.
    expect(sent(a.client, 'UPDATE_ROLE')).toEqual([
      {
        type: 'UPDATE_ROLE',
        guildId: guild.id,
        roleId: crew.id,
        name: 'Captains',
        color: '#1ABC9C',
        hoist: 1,
        position: crew.position,
      },
    ]);
    await expect
      .poll(() => roleRows(settings).allTextContents(), { timeout: WAIT_MS })
      .toEqual(['CaptainsHoistedEdit']);
    await settle(roleRow(settings, 'Captains').getByText('Captains', { exact: true }), { color: 'rgb(26, 188, 156)' });

    await createRole(settings, 'Scouts');
    await expect
      .poll(() => roleRows(settings).allTextContents(), { timeout: WAIT_MS })
      .toEqual(['CaptainsHoistedEdit', 'ScoutsEdit']);

    a.client.confirmAnswers.push(false);
    await deleteRole(settings, 'Scouts');
    await waitForDialog(a.client, CONFIRM_DELETE);
    expect(await roleRows(settings).allTextContents()).toEqual(['CaptainsHoistedEdit', 'ScoutsEdit']);
    await closeSettings(a.page);
    // The declined question sent nothing; the next test's deletion is the only one.
  });

  test('the members tab finds members by name, gives two roles in one save and takes one back', async () => {
    const settings = await openSettings(a.page, 'Members');
    const search = settings.getByLabel('Search members');
    // The names listed, then the count line.
    const found = async () => [
      await settings
        .locator('button[aria-expanded]')
        .evaluateAll((rows) => rows.map((row) => row.firstElementChild?.lastElementChild?.textContent)),
      await settings.getByText(/^\d+ Members$/).textContent(),
    ];
    for (const [text, names] of [
      ['', [a.name, b.name]],
      [b.name.toUpperCase(), [b.name]],
      ['ANA-', [a.name]],
      ['nobody', []],
    ] as const) {
      await search.fill(text);
      await expect.poll(found, { timeout: WAIT_MS }).toEqual([names, `${String(names.length)} Members`]);
    }
    await search.fill('ben');

    const captains = createdRole('Crew');
    const scouts = createdRole('Scouts');
    const box = (name: string) => settings.getByRole('checkbox', { name, exact: true });
    const ticks = () =>
      Promise.all(['Captains', 'Scouts'].map(async (name) => await box(name).getAttribute('aria-checked')));
    await settings.getByRole('button', { name: b.name }).click();
    expect(await ticks()).toEqual(['false', 'false']);
    await box('Captains').click();
    await box('Scouts').click();
    await settings.getByRole('button', { name: 'Save', exact: true }).click();
    // Role ids go as text whatever form the relay gave them in.
    const change = { guildId: guild.id, targetUserId: userIdOfB };
    expect(sent(a.client, 'ADD_MEMBER_ROLE')).toEqual([
      { type: 'ADD_MEMBER_ROLE', ...change, roleId: String(captains.id) },
      { type: 'ADD_MEMBER_ROLE', ...change, roleId: String(scouts.id) },
    ]);
    await expect.poll(ticks, { timeout: WAIT_MS }).toEqual(['true', 'true']);
    for (const { page } of [a, b]) {
      await expect
        .poll(() => memberLayout(page), { timeout: WAIT_MS })
        .toEqual(['CAPTAINS — 1', b.name, 'ONLINE — 1', a.name]);
    }
    const topRole = scouts.position > captains.position ? 'Scouts' : 'Captains';
    await expect
      .poll(() => memberLook(b.page, b.name), { timeout: WAIT_MS })
      .toEqual({ roleLine: topRole, colour: topRole === 'Scouts' ? 'rgb(153, 170, 181)' : 'rgb(26, 188, 156)' });

    await box('Scouts').click();
    await settings.getByRole('button', { name: 'Save', exact: true }).click();
    expect(sent(a.client, 'REMOVE_MEMBER_ROLE')).toEqual([
      { type: 'REMOVE_MEMBER_ROLE', ...change, roleId: String(scouts.id) },
    ]);
    await expect.poll(ticks, { timeout: WAIT_MS }).toEqual(['true', 'false']);
    await expect
      .poll(() => memberLook(b.page, b.name), { timeout: WAIT_MS })
      .toEqual({ roleLine: 'Captains', colour: 'rgb(26, 188, 156)' });
    await closeSettings(a.page);
  });

  test('deleting a role a member still holds, once confirmed, leaves them without role line or colour', async () => {
    const captains = createdRole('Crew');
    const settings = await openSettings(a.page, 'Roles');
    await deleteRole(settings, 'Captains');
    await expect.poll(() => roleRows(settings).allTextContents(), { timeout: WAIT_MS }).toEqual(['ScoutsEdit']);
    expect(a.client.dialogs.filter((text) => text === CONFIRM_DELETE)).toEqual([CONFIRM_DELETE, CONFIRM_DELETE]);
    expect(sent(a.client, 'DELETE_ROLE')).toEqual([{ type: 'DELETE_ROLE', guildId: guild.id, roleId: captains.id }]);
    for (const { page } of [a, b]) {
      await expect.poll(() => memberLayout(page), { timeout: WAIT_MS }).toEqual(['ONLINE — 2', a.name, b.name]);
      expect(await memberLook(page, b.name)).toEqual({ roleLine: null, colour: MUTED });
    }
    await closeSettings(a.page);
  });
});

describe('a member without rank', () => {
  test.each([
    ['Categories', (settings: Locator) => createCategory(settings, 'Heist')],
    ['Roles', (settings: Locator) => createRole(settings, 'Boss')],
  ])('is refused by the relay when creating on the %s tab, and nothing changes', async (tab, create) => {
    const { client, page } = b;
    const heardByA = () => [...received(a.client, 'CATEGORY_CREATED'), ...received(a.client, 'ROLE_CREATED')];
    const heardBefore = heardByA();
    const alertsBefore = client.dialogs.length;
    const settings = await openSettings(page, tab);
    const shown = async () => [await boardColumns(settings), await roleRows(settings).allTextContents()];
    const before = await shown();

    await create(settings);
    // The sign-in screen and the main view each raise their own alert, in no promised order.
    await expect
      .poll(() => client.dialogs.slice(alertsBefore).sort(), { timeout: WAIT_MS })
      .toEqual(['Error: Permission denied', 'Permission denied']);
    expect(await shown()).toEqual(before);
    expect(heardByA()).toEqual(heardBefore);
    await closeSettings(page);
  });
});

describe('the overview', () => {
  test('a rename applies at once and is kept by the relay: the other member sees it, also after reconnecting', async () => {
    const { page, client } = a;
    const sentBefore = client.sentTypes().length;
    const settings = await openSettings(page, 'Overview');
    const renamed = uniqueName('Fort');
    await settings.getByLabel('Server Name').fill(` ${renamed} `);
    await settings.getByLabel('Server Description').fill('Walls and gates');
    expect(await settingsNav(page).getByText(shownName, { exact: true }).isVisible()).toBe(true);
    await settings.getByRole('button', { name: 'Save Changes', exact: true }).click();
    await settings.getByRole('status').getByText('Saved', { exact: true }).waitFor();
    shownName = renamed;

    expect(client.sentTypes().slice(sentBefore)).toEqual(['UPDATE_GUILD']);
    expect(sent(client, 'UPDATE_GUILD')).toEqual([
      { type: 'UPDATE_GUILD', guildId: guild.id, name: renamed, description: 'Walls and gates', systemChannelId: null },
    ]);
    expect(await settingsNav(page).getByText(renamed, { exact: true }).isVisible()).toBe(true);
    expect(await railButton(page, renamed).getAttribute('title')).toBe(renamed);
    expect(await banner(page).textContent()).toBe(renamed);
    await page.keyboard.press('Escape');
    expect(await settings.isVisible()).toBe(true);
    await closeSettings(page);

    await expect.poll(() => banner(b.page).textContent(), { timeout: WAIT_MS }).toBe(renamed);
    const listsOfB = received(b.client, 'GUILDS_LIST').length;
    await b.client.dropConnection();
    await expect.poll(() => received(b.client, 'GUILDS_LIST').length, { timeout: WAIT_MS }).toBe(listsOfB + 1);
    await railButton(b.page, renamed).waitFor();
    const kept = received(b.client, 'GUILDS_LIST').at(-1)?.guilds.find(({ id }) => id === guild.id);
    expect(kept).toMatchObject({ name: renamed, description: 'Walls and gates' });
    await openGuild(b);
  });

  test('a member without rank keeps a rename on their device only, told so beside the button', async () => {
    const { page, client } = b;
    const alertsBefore = client.dialogs.length;
    const settings = await openSettings(page, 'Overview');
    await settings.getByLabel('Server Name').fill('Mine now');
    await settings.getByRole('button', { name: 'Save Changes', exact: true }).click();
    await settings.getByRole('status').getByText('This change is kept on this device only.', { exact: true }).waitFor();
    expect(client.dialogs.slice(alertsBefore)).toContain('Permission denied');
    expect(await banner(page).textContent()).toBe('Mine now');
    expect(await banner(a.page).textContent()).toBe(shownName);
    await closeSettings(page);
    // The relay's own name again, as every window holds it.
    await b.client.dropConnection();
    await railButton(page, shownName).waitFor();
    await openGuild(b);
  });

  test('narrowing the window puts the settings away; widening shows them afresh with the current values', async () => {
    const { page } = a;
    const settings = await openSettings(page, 'Overview');
    await settings.getByLabel('Server Name').fill('never saved');
    await settingsNav(page).getByRole('button', { name: 'Roles', exact: true }).click();

    await page.setViewportSize({ width: 767, height: WIDE.height });
    await settings.waitFor({ state: 'detached' });
    await page.setViewportSize(WIDE);
    await settings.waitFor();
    const overview = settingsNav(page).getByRole('button', { name: 'Overview', exact: true });
    expect(await overview.getAttribute('aria-current')).toBe('page');
    expect(await settings.getByLabel('Server Name').inputValue()).toBe(shownName);
    await closeSettings(page);
  });
});

describe('input from users', () => {
  const pwned = (page: Page) => page.evaluate(() => (window as { __pwned?: unknown }).__pwned);

  test('a colour the picker cannot hold shows black and goes to the relay as typed', async () => {
    const settings = await openSettings(a.page, 'Roles');
    await roleRow(settings, 'Scouts').hover();
    await roleRow(settings, 'Scouts').getByRole('button', { name: 'Edit', exact: true }).click();
    const editor = roleEditor(a.page);
    await editor.getByLabel('Role Color', { exact: true }).fill('red');
    expect(await editor.getByLabel('Pick role color').inputValue()).toBe('#000000');
    await editor.getByRole('button', { name: 'Save Changes', exact: true }).click();
    expect(sent(a.client, 'UPDATE_ROLE').at(-1)).toMatchObject({ name: 'Scouts', color: 'red' });
    // The relay holds colours to "#" and six hex digits, so the role keeps the one it had.
    await waitForDialog(a.client, 'Error: Invalid color');
    await settle(roleRow(settings, 'Scouts').getByText('Scouts', { exact: true }), { color: 'rgb(153, 170, 181)' });
    await closeSettings(a.page);
  });

  test('role and category names carrying markup render as text everywhere', async () => {
    const names = { role: `<img src=x onerror=${PWNED}>`, category: `<svg onload=${PWNED}>` };
    const settings = await openSettings(a.page, 'Roles');
    await createRole(settings, names.role);
    await roleRow(settings, names.role).waitFor();
    const role = createdRole(names.role);
    const { relay: owner } = await relayAs(fixture.relay.url, a.name);
    await owner.ask(
      { type: 'ADD_MEMBER_ROLE', guildId: guild.id, targetUserId: userIdOfB, roleId: role.id },
      'MEMBER_ROLE_ADDED',
    );
    await owner.close();
    await settingsNav(a.page).getByRole('button', { name: 'Categories', exact: true }).click();
    await createCategory(settings, names.category);
    await settings.getByRole('region', { name: names.category, exact: true }).waitFor();
    await settingsNav(a.page).getByRole('button', { name: 'Members', exact: true }).click();
    await settings.getByRole('button', { name: b.name }).click();
    await settings.getByRole('checkbox', { name: names.role, exact: true }).waitFor();

    await guildSidebar(b.page).getByRole('region', { name: names.category, exact: true }).waitFor();
    await expect
      .poll(() => memberLook(b.page, b.name), { timeout: WAIT_MS })
      .toEqual({ roleLine: names.role, colour: 'rgb(153, 170, 181)' });
    for (const { page } of [a, b]) {
      expect(await page.locator('img, svg[onload]').count()).toBe(0);
      expect(await pwned(page)).toBeUndefined();
    }
    await closeSettings(a.page);
  });
});

describe('with a relay that keeps no guild settings and reports no departures', () => {
  test('a rename stays on this device and says so; leaving is offered nowhere', async () => {
    // A member of the guild whose relay announces none of the settings or member events.
    const client = await (await fixture.newMachine({ viewport: WIDE })).openClient();
    const relay = await ScriptedRelay.takeOver(client.page, fixture.relay.url);
    relay.play((frame) => (frame.type === 'LOGIN_SUCCESS' ? withoutFeatures(frame) : undefined));
    const name = uniqueName('dot');
    await register(client, name, 'pw');
    const { relay: joiner } = await relayAs(fixture.relay.url, name);
    await joiner.ask({ type: 'JOIN_GUILD', inviteCode: guild.id.slice(0, 8) }, 'GUILD_CREATED');
    await joiner.close();
    await logIn(client, name, 'pw');
    await signedIn(client);
    const { page } = client;
    const dot: User = { name, client, page };
    await openGuild(dot);

    const settings = await openSettings(page, 'Overview');
    expect(await settingsNav(page).getByRole('button', { name: 'Leave Server' }).count()).toBe(0);
    await settings.getByLabel('Server Name').fill('Only here');
    await settings.getByRole('button', { name: 'Save Changes', exact: true }).click();
    await settings.getByRole('status').getByText('This change is kept on this device only.', { exact: true }).waitFor();
    expect(await banner(page).textContent()).toBe('Only here');
    expect(relay.sentOfType('UPDATE_GUILD')).toEqual([]);
    expect(client.dialogs.filter((text) => !text.startsWith('Registration successful'))).toEqual([]);
    await closeSettings(page);

    await railButton(page, 'Only here').click({ button: 'right' });
    expect(await page.getByRole('menu').count()).toBe(0);
    expect(await banner(a.page).textContent()).toBe(shownName);
    relay.close();
  });
});

// A member left undefined is not written, so the page gets the frame of a relay that names none.
const withoutFeatures = (frame: WireFrame): WireFrame => ({ ...frame, features: undefined });
