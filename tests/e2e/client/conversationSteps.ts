// The steps of the desktop conversation views, shared by the browser suites.
import type { Locator } from 'playwright-core';
import type { Client } from './clientFixture';

/** The desktop pane of the open conversation with `peer`. */
export const conversationPane = (client: Client, peer: string) =>
  client.page.getByRole('region', { name: peer, exact: true });

/** Opens a conversation with `peer` through the sidebar's "+" prompt, typed as given. */
export async function openConversation(client: Client, peer: string): Promise<Locator> {
  client.promptAnswers.push(peer);
  await client.page.getByRole('button', { name: 'New conversation' }).click();
  const pane = conversationPane(client, peer);
  await pane.waitFor();
  return pane;
}

/** Types `text` into the pane's composer and sends it with Enter. */
export async function sendFromComposer(pane: Locator, text: string): Promise<void> {
  const field = pane.getByLabel('Message');
  await field.fill(text);
  await field.press('Enter');
}

/** The badge a conversation shows while messages to its peer go out sealed. */
export const sealedBadge = (pane: Locator) => pane.getByText('🔒 E2EE', { exact: true });

/** The shown text of a message, found by its exact content. */
export const messageText = (pane: Locator, text: string) => pane.getByText(text, { exact: true });
