// The steps of the guild views, shared by the guild browser suites.
import type { Page } from 'playwright-core';
import { expect, vi } from 'vitest';
import type { Guild, RelayMessageOf, RelayMessageType, Role } from '../../../client/relay/protocol';
import { TestClient } from '../relay/testClient';
import { type Client, WAIT_MS } from './clientFixture';
import { signInDirectly } from './sessionSteps';

/** The rail at the window's left edge, found by its add-server button. */
export const serverRail = (page: Page) =>
  page.getByRole('button', { name: 'Add a Server', exact: true }).locator('xpath=ancestor::nav[1]');

export const createGuildDialog = (page: Page) => page.getByRole('dialog', { name: 'Create a server', exact: true });

export const railButton = (page: Page, name: string) => serverRail(page).getByRole('button', { name, exact: true });
export const guildSidebar = (page: Page) => page.getByRole('navigation', { name: 'Server', exact: true });
/** The guild banner at the top of the sidebar, which opens the guild's settings. */
export const banner = (page: Page) => page.getByRole('button', { name: 'Server settings', exact: true });
export const channelView = (page: Page, name: string) =>
  page.locator('main').getByRole('region', { name, exact: true });
export const members = (page: Page) => page.getByRole('complementary', { name: 'Members', exact: true });

/** The member column as drawn, top to bottom: group headings and the members' names. */
export const memberLayout = (page: Page) =>
  members(page)
    .locator('h3, button:not([title])')
    .evaluateAll((nodes) =>
      nodes.map((node) =>
        node.tagName === 'H3' ? node.textContent : (node.lastElementChild?.firstElementChild?.textContent ?? null),
      ),
    );

/** One member's row as drawn: the role line under the name (null without one) and the name's colour. */
export const memberLook = (page: Page, name: string) =>
  members(page)
    .getByRole('button', { name })
    .evaluate((row) => {
      const [label, roleLine] = row.lastElementChild?.children ?? [];
      return { roleLine: roleLine?.textContent ?? null, colour: label ? getComputedStyle(label).color : null };
    });

/** Creates a guild through the rail's dialog and waits for the relay to hand it back. */
export async function createGuild(client: Client, name: string): Promise<Guild> {
  const before = received(client, 'GUILD_CREATED').length;
  await serverRail(client.page).getByRole('button', { name: 'Add a Server', exact: true }).click();
  const dialog = createGuildDialog(client.page);
  await dialog.getByLabel('Server Name').fill(name);
  await dialog.getByRole('button', { name: 'Create', exact: true }).click();
  // vi.waitFor rather than expect.poll, so that the step also serves in a suite's setup.
  const created = await vi.waitFor(
    () => {
      const all = received(client, 'GUILD_CREATED');
      expect(all).toHaveLength(before + 1);
      return all[before];
    },
    { timeout: WAIT_MS },
  );
  if (created === undefined) throw new Error('no GUILD_CREATED arrived');
  return created.guild;
}

const parsed = (client: Client, direction: 'sent' | 'received') =>
  client.frames
    .filter((frame) => frame.direction === direction)
    .map((frame) => JSON.parse(frame.text) as { type: string } & Record<string, unknown>);

/** The requests of `type` the page sent, as parsed JSON. */
export const sent = (client: Client, type: string) => parsed(client, 'sent').filter((request) => request.type === type);

/** The frames of `type` the page received, in order. */
export const received = <T extends RelayMessageType>(client: Client, type: T) =>
  parsed(client, 'received').filter((frame) => frame.type === type) as unknown as RelayMessageOf<T>[];

/**
 * A second connection of an already registered user, for what the interface cannot ask yet
 * (roles, categories); the relay sends guild events to every connection of each member.
 */
export async function relayAs(relayUrl: string, username: string, password = 'pw') {
  const relay = await TestClient.connect(relayUrl);
  const { userId } = await signInDirectly(relay, username, password);
  return { relay, userId };
}

/** A new role of the guild, shown apart in member lists, made through the owner's connection. */
export async function hoistedRole(owner: TestClient, guildId: string, name: string, color: string): Promise<Role> {
  const { role } = await owner.ask({ type: 'CREATE_ROLE', guildId, name }, 'ROLE_CREATED');
  const request = { type: 'UPDATE_ROLE', guildId, roleId: role.id, name, color, hoist: 1, position: 1 } as const;
  return (await owner.ask(request, 'ROLE_UPDATED')).role;
}
