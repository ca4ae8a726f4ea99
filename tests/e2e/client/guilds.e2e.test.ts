// Guilds in Chromium against the real relay: an owner creates a server, invites a friend through a
// direct message, both chat in its channel, the owner adds channels and gives a hoisted role that
// regroups both member lists; a newcomer shows in the lists of those looking at that server and
// leaves it again from the rail; names and image addresses written by others stay inert.
import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { type Guild, memberUserId } from '../../../client/relay/protocol';
import { type Client, ClientFixture, WAIT_MS } from './clientFixture';
import { settle } from './computedStyles';
import { conversationPane, messageText, openConversation, sendFromComposer } from './conversationSteps';
import {
  banner,
  channelView,
  createGuild,
  guildSidebar,
  hoistedRole,
  memberLayout,
  members,
  railButton,
  received,
  relayAs,
  sent,
} from './guildSteps';
import { keyringFor, logIn, register, signUp, signedIn, uniqueName } from './sessionSteps';

let fixture: ClientFixture;

interface User {
  readonly name: string;
  readonly client: Client;
}

let a: User;
let b: User;
const guildName = uniqueName('Hall');
let guild: Guild;
let link: string;

async function signedUpUser(stem: string): Promise<User> {
  const machine = await fixture.newMachine({ permissions: ['clipboard-read', 'clipboard-write'] });
  await keyringFor(machine);
  const client = await machine.openClient();
  const name = uniqueName(stem);
  await signUp(client, name);
  return { name, client };
}

beforeAll(async () => {
  fixture = await ClientFixture.start();
  a = await signedUpUser('ana');
  b = await signedUpUser('ben');
});

afterAll(async () => {
  await fixture.stop();
});

const channelRow = (page: Page, name: string) => guildSidebar(page).getByRole('button', { name, exact: true });
const roleMenu = (page: Page) => page.getByRole('menu', { name: 'Manage Roles', exact: true });

/** Brings the client to the guild's first channel from wherever it is. */
async function openGuild(user: User): Promise<Locator> {
  await railButton(user.client.page, guildName).click();
  const view = channelView(user.client.page, 'general');
  await view.waitFor();
  return view;
}

describe('a server from creation to chat', () => {
  test('creating a server selects it and its first channel, fetching history before members', async () => {
    const { page } = a.client;
    const before = a.client.sentTypes().length;
    guild = await createGuild(a.client, guildName);
    const [general] = guild.channels ?? [];
    expect(general?.name).toBe('general');

    await channelView(page, 'general').waitFor();
    expect(await railButton(page, guildName).getAttribute('aria-current')).toBe('page');
    expect(await railButton(page, 'Home').getAttribute('aria-current')).toBeNull();
    expect(await banner(page).textContent()).toBe(guildName);
    expect(await channelRow(page, 'general').getAttribute('aria-current')).toBe('page');
    await expect
      .poll(() => a.client.sentTypes().slice(before), { timeout: WAIT_MS })
      .toEqual(['CREATE_GUILD', 'FETCH_CHANNEL_MSGS', 'FETCH_GUILD_MEMBERS']);
    expect([...sent(a.client, 'FETCH_CHANNEL_MSGS'), ...sent(a.client, 'FETCH_GUILD_MEMBERS')]).toEqual([
      { type: 'FETCH_CHANNEL_MSGS', channelId: general?.id },
      { type: 'FETCH_GUILD_MEMBERS', guildId: guild.id },
    ]);
  });

  test('the invite dialog copies the link it shows, then its button reads "Copy" again', async () => {
    const { page } = a.client;
    await members(page).getByTitle('Invite People').click();
    const dialog = page.getByRole('dialog', { name: `Invite friends to ${guildName}`, exact: true });
    await dialog.waitFor();
    link = (await dialog.getByText(/\/invite\//).textContent()) ?? '';
    expect(link).toMatch(new RegExp(`^https?://[^/]+/invite/${guild.id.slice(0, 8)}$`));

    await dialog.getByRole('button', { name: 'Copy', exact: true }).click();
    await dialog.getByRole('button', { name: 'Copied!', exact: true }).waitFor();
    expect(await page.evaluate(() => navigator.clipboard.readText())).toBe(link);
    await dialog.getByRole('button', { name: 'Copy', exact: true }).waitFor();
    await dialog.getByRole('button', { name: 'Close', exact: true }).click();
    await dialog.waitFor({ state: 'detached' });
  });

  test('an invite link in a direct message lets the friend join; both chat in the channel', async () => {
    await railButton(a.client.page, 'Home').click();
    const paneOfB = await openConversation(b.client, a.name);
    const paneOfA = await openConversation(a.client, b.name);
    // The full stop ends the sentence, not the code.
    await sendFromComposer(paneOfA, `Come over: ${link}.`);

    await paneOfB.getByText('Unknown Server', { exact: true }).waitFor();
    expect(await paneOfB.getByText(`Invited by ${a.name}`, { exact: true }).isVisible()).toBe(true);
    // The owner's own copy names the server it already holds.
    await paneOfA.getByText(guildName, { exact: true }).waitFor();
    expect(await paneOfA.getByRole('button', { name: 'Open Server', exact: true }).isVisible()).toBe(true);

    await paneOfB.getByRole('button', { name: 'Join Server', exact: true }).click();
    const channelOfB = channelView(b.client.page, 'general');
    await channelOfB.waitFor();
    expect(sent(b.client, 'JOIN_GUILD')).toEqual([{ type: 'JOIN_GUILD', inviteCode: guild.id.slice(0, 8) }]);
    expect(await railButton(b.client.page, guildName).getAttribute('aria-current')).toBe('page');
    expect(await conversationPane(b.client, a.name).count()).toBe(0);

    await sendFromComposer(channelOfB, 'hello from ben');
    const channelOfA = await openGuild(a);
    await messageText(channelOfA, 'hello from ben').waitFor();
    await sendFromComposer(channelOfA, 'welcome, ben');
    await messageText(channelOfB, 'welcome, ben').waitFor();

    // A link to a server already held opens it rather than asking to join again.
    await sendFromComposer(channelOfA, `same place: ${link}`);
    const card = channelOfB.getByRole('button', { name: 'View / Join Server', exact: true });
    await card.waitFor();
    await card.click();
    await channelOfB.waitFor();
    expect(await railButton(b.client.page, guildName).getAttribute('aria-current')).toBe('page');
    expect(sent(b.client, 'JOIN_GUILD')).toHaveLength(1);
  });

  test('channels are created under "Voice Channels" and under a category of the server', async () => {
    const { page } = a.client;
    const createIn = async (category: string, answer: string) => {
      a.client.promptAnswers.push(answer);
      const group = guildSidebar(page).getByRole('region', { name: category, exact: true });
      await group.getByTitle('Create Channel').click();
      await channelRow(page, answer).waitFor();
      await channelRow(b.client.page, answer).waitFor();
    };

    await createIn('Voice Channels', 'lounge');
    const { relay: owner } = await relayAs(fixture.relay.url, a.name);
    const { category } = await owner.ask(
      { type: 'CREATE_CATEGORY', guildId: guild.id, name: 'Projects' },
      'CATEGORY_CREATED',
    );
    await owner.close();
    await guildSidebar(page).getByRole('region', { name: 'Projects', exact: true }).waitFor();
    await createIn('Projects', 'roadmap');

    expect(sent(a.client, 'CREATE_CHANNEL')).toEqual([
      { type: 'CREATE_CHANNEL', guildId: guild.id, name: 'lounge', categoryId: 'voice-channels', channelType: 'voice' },
      { type: 'CREATE_CHANNEL', guildId: guild.id, name: 'roadmap', categoryId: category.id, channelType: 'text' },
    ]);
    // Both clients place the new channel in its category, not only in the flat list.
    for (const client of [a.client, b.client]) {
      const projects = guildSidebar(client.page).getByRole('region', { name: 'Projects', exact: true });
      expect(await projects.getByRole('listitem').allTextContents()).toEqual(['roadmap']);
    }
  });

  test('the owner gives a hoisted role by right click and both member lists regroup', async () => {
    const { relay: owner } = await relayAs(fixture.relay.url, a.name);
    const role = await hoistedRole(owner, guild.id, 'Staff', '#e91e63');
    await owner.close();
    // A fresh member list, with the friend who joined in it.
    await railButton(a.client.page, 'Home').click();
    await openGuild(a);
    await openGuild(b);
    await members(a.client.page).getByRole('button', { name: b.name }).waitFor();

    await members(a.client.page).getByRole('button', { name: b.name }).click({ button: 'right' });
    await roleMenu(a.client.page).getByRole('menuitemcheckbox', { name: 'Staff' }).click();
    await roleMenu(a.client.page).waitFor({ state: 'detached' });
    const listed = received(a.client, 'GUILD_MEMBERS').at(-1)?.members ?? [];
    const friend = listed.find((member) => member.username === b.name);
    expect(sent(a.client, 'ADD_MEMBER_ROLE')).toEqual([
      { type: 'ADD_MEMBER_ROLE', guildId: guild.id, targetUserId: friend && memberUserId(friend), roleId: role.id },
    ]);

    for (const { client } of [a, b]) {
      await expect
        .poll(() => memberLayout(client.page), { timeout: WAIT_MS })
        .toEqual(['STAFF — 1', b.name, 'ONLINE — 1', a.name]);
      await settle(members(client.page).getByText(b.name, { exact: true }), { color: 'rgb(233, 30, 99)' });
    }
    await expectNoRoleMenuFor(b.client.page, a.name);
  });
});

describe('members joining and leaving', () => {
  let c: User;
  const denName = uniqueName('Den');

  test('a newcomer is added to the list of a member looking at that server, not to one showing another', async () => {
    await openGuild(a);
    await members(a.client.page).getByRole('button', { name: b.name }).waitFor();
    await createGuild(b.client, denName);
    await channelView(b.client.page, 'general').waitFor();
    await expect.poll(() => memberLayout(b.client.page), { timeout: WAIT_MS }).toEqual(['ONLINE — 1', b.name]);
    const listsOfA = received(a.client, 'GUILD_MEMBERS').length;

    // The newcomer joins by code on a connection of their own before signing in, so that their
    // window receives the server with its list at sign-in.
    const machine = await fixture.newMachine();
    const client = await machine.openClient();
    c = { name: uniqueName('cat'), client };
    await register(client, c.name, 'pw');
    const { relay } = await relayAs(fixture.relay.url, c.name);
    await relay.ask({ type: 'JOIN_GUILD', inviteCode: guild.id.slice(0, 8) }, 'GUILD_CREATED');
    await relay.close();

    await members(a.client.page).getByRole('button', { name: c.name }).waitFor();
    expect(received(a.client, 'GUILD_MEMBERS')).toHaveLength(listsOfA);
    await expect.poll(() => received(b.client, 'MEMBER_JOINED').length, { timeout: WAIT_MS }).toBe(1);
    expect(await memberLayout(b.client.page)).toEqual(['ONLINE — 1', b.name]);
    expect(await railButton(b.client.page, denName).getAttribute('aria-current')).toBe('page');

    await logIn(client, c.name, 'pw');
    await signedIn(client);
  });

  test('the owner is not offered to leave; a member leaves from the rail and goes from every list', async () => {
    await expectNoGuildMenu(a.client.page, guildName);
    const { page } = c.client;
    await openGuild(c);
    await railButton(page, guildName).click({ button: 'right' });
    await page.getByRole('menu', { name: guildName, exact: true }).getByRole('menuitem', { name: 'Leave Server' }).click();
    const question = page.getByRole('dialog', { name: `Leave '${guildName}'?`, exact: true });
    await question.getByRole('button', { name: 'Cancel', exact: true }).click();
    await question.waitFor({ state: 'detached' });
    expect(sent(c.client, 'LEAVE_GUILD')).toEqual([]);

    await railButton(page, guildName).click({ button: 'right' });
    await page.getByRole('menuitem', { name: 'Leave Server' }).click();
    await question.getByRole('button', { name: 'Leave', exact: true }).click();
    await railButton(page, guildName).waitFor({ state: 'detached' });
    expect(sent(c.client, 'LEAVE_GUILD')).toEqual([{ type: 'LEAVE_GUILD', guildId: guild.id }]);
    expect(await question.count()).toBe(0);
    // Home, as its button leads.
    expect(await railButton(page, 'Home').getAttribute('aria-current')).toBe('page');
    expect(await channelView(page, 'general').count()).toBe(0);

    await members(a.client.page).getByRole('button', { name: c.name }).waitFor({ state: 'detached' });
    expect(await members(a.client.page).getByRole('button', { name: b.name }).isVisible()).toBe(true);
  });
});

/** A right click on a guild the user may not leave opens no menu and leaves the browser's own. */
async function expectNoGuildMenu(page: Page, name: string) {
  await page.evaluate(() => {
    window.addEventListener('contextmenu', (event) => {
      Object.assign(window, { lastMenuPrevented: event.defaultPrevented });
    });
  });
  await railButton(page, name).click({ button: 'right' });
  expect(await page.evaluate(() => (window as { lastMenuPrevented?: boolean }).lastMenuPrevented)).toBe(false);
  expect(await page.getByRole('menu').count()).toBe(0);
}

/** A right click by a member without rank opens neither the role menu nor the browser's own. */
async function expectNoRoleMenuFor(page: Page, target: string) {
  await page.evaluate(() => {
    window.addEventListener('contextmenu', (event) => {
      Object.assign(window, { lastMenuPrevented: event.defaultPrevented });
    });
  });
  await members(page).getByRole('button', { name: target }).click({ button: 'right' });
  expect(await page.evaluate(() => (window as { lastMenuPrevented?: boolean }).lastMenuPrevented)).toBe(true);
  expect(await roleMenu(page).count()).toBe(0);
}

const PWNED = 'window.__pwned=1';
const pwned = (page: Page) => page.evaluate(() => (window as { __pwned?: unknown }).__pwned);

describe('names from other users', () => {
  test('names carrying markup, and names wider than their column, render as text', async () => {
    const { page } = a.client;
    const names = {
      guild: `<img src=x onerror=${PWNED}>`,
      channel: `<svg onload=${PWNED}>`,
      wide: 'W'.repeat(100),
      role: `<b onmouseover=${PWNED}>boss</b>`,
    };
    const hostile = await createGuild(a.client, names.guild);
    await channelView(page, 'general').waitFor();
    for (const answer of [names.channel, names.wide]) {
      a.client.promptAnswers.push(answer);
      const group = guildSidebar(page).getByRole('region', { name: 'Text Channels', exact: true });
      await group.getByTitle('Create Channel').click();
      await channelRow(page, answer).waitFor();
    }
    const { relay: owner, userId } = await relayAs(fixture.relay.url, a.name);
    const role = await hoistedRole(owner, hostile.id, names.role, '#3498db');
    const grant = { type: 'ADD_MEMBER_ROLE', guildId: hostile.id, targetUserId: userId, roleId: role.id } as const;
    await owner.ask(grant, 'MEMBER_ROLE_ADDED');
    await owner.close();
    await channelRow(page, names.channel).click();

    await expect
      .poll(() => memberLayout(page), { timeout: WAIT_MS })
      .toEqual([`${names.role.toUpperCase()} — 1`, a.name]);
    expect(await banner(page).textContent()).toBe(names.guild);
    expect(await railButton(page, names.guild).isVisible()).toBe(true);
    expect(await channelView(page, names.channel).getByRole('heading', { name: names.channel }).isVisible()).toBe(true);
    expect(await page.locator('img, b, svg[onload], body script').count()).toBe(0);
    await channelRow(page, names.wide).click();
    await channelView(page, names.wide).waitFor();
    expect(await guildSidebar(page).evaluate((nav) => nav.getBoundingClientRect().width)).toBe(240);
    expect(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth)).toBe(true);
    expect(await pwned(page)).toBeUndefined();
  });
});

describe('image addresses from other users', () => {
  // Each case replaces the record of the selected guild; the selection stays through them all.
  beforeAll(async () => {
    await openGuild(a);
  });

  test.each([
    ['javascript:', `javascript:${PWNED}`, undefined],
    ['an HTML data address', `data:text/html,<script>${PWNED}</script>`, undefined],
    [
      'an SVG data address',
      `data:image/svg+xml,<svg xmlns="http://www.w3.org/2000/svg" onload="${PWNED}"/>`,
      undefined,
    ],
    [
      'quotes that would end a CSS string',
      `https://cdn.invalid/a.png"); background:url(javascript:${PWNED})`,
      `https://cdn.invalid/a.png%22);%20background:url(javascript:${PWNED})`,
    ],
    [
      'quotes that would end an attribute',
      `https://cdn.invalid/b.png' onerror='${PWNED}`,
      `https://cdn.invalid/b.png%27%20onerror=%27${PWNED}`,
    ],
  ])('icon and banner from %s: only a web address is loaded, and only as itself', async (_, address, loaded) => {
    const { page } = a.client;
    // Held back here: this suite has no network, and a real host would be out of the test's hands.
    await page.route('https://cdn.invalid/**', (route) => route.fulfill({ status: 404 }));
    const requested: string[] = [];
    const listen = (request: { url: () => string }) => requested.push(request.url());
    page.on('request', listen);
    try {
      const wide = `${'M'.repeat(3000)} ${guildName}`;
      const hostile = { ...guild, name: wide, icon: address, banner: address };
      a.client.deliver(JSON.stringify({ type: 'GUILDS_LIST', guilds: [hostile] }));
      await banner(page).getByText(wide, { exact: true }).waitFor();
      const sources = () =>
        page.locator('img').evaluateAll((images) => images.map((image) => image.getAttribute('src')));
      expect(await sources()).toEqual(loaded === undefined ? [] : [loaded, loaded]);
      if (loaded !== undefined) await expect.poll(() => requested, { timeout: WAIT_MS }).toContain(loaded);
      const leaving = requested.filter((url) => !url.startsWith(fixture.origin));
      expect(new Set(leaving)).toEqual(new Set(loaded === undefined ? [] : [loaded]));
      const rail = railButton(page, wide);
      expect(await rail.textContent()).toBe(loaded === undefined ? 'M' : '');
      expect(await guildSidebar(page).evaluate((nav) => nav.getBoundingClientRect().width)).toBe(240);
      expect(await pwned(page)).toBeUndefined();
    } finally {
      page.off('request', listen);
      await page.unroute('https://cdn.invalid/**');
    }
  });
});
