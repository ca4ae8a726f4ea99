// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';
import type { Guild } from '../../relay/protocol';
import { ChannelInviteCard } from './ChannelInviteCard';
import { InviteCard } from './InviteCard';

afterEach(cleanup);

const guild = (id: string, name: string, icon?: string): Guild =>
  icon === undefined ? { id, name } : { id, name, icon };
const guilds = [
  guild('abc12345-first', 'cats'),
  guild('abc12345-second', 'dogs'),
  guild('xyz98765-emoji', '😀 smiles'),
  guild('qqq11111-blank', ''),
];

function renderCard(code: string, memberCount = 3, list: readonly Guild[] = guilds) {
  const onJoinGuild = vi.fn<(code: string) => void>();
  const { container } = render(
    <InviteCard code={code} sender="ann" guilds={list} memberCount={memberCount} onJoinGuild={onJoinGuild} />,
  );
  const button = screen.getByRole('button');
  fireEvent.click(button);
  expect(onJoinGuild.mock.calls).toEqual([[code]]);
  return { text: container.textContent, button: button.textContent, image: container.querySelector('img') };
}

test.each([
  // code, member count, disc, name, member line, button
  ['abc12345', 3, 'C', 'cats', '3 members', 'Open Server'],
  ['abc', 0, 'C', 'cats', '? members', 'Open Server'],
  ['xyz98765', 1, '😀', '😀 smiles', '1 members', 'Open Server'],
  ['qqq11111', 2, '?', '', '2 members', 'Open Server'],
  ['ABC12345', 3, '?', 'Unknown Server', null, 'Join Server'],
  ['zzz00000', 3, '?', 'Unknown Server', null, 'Join Server'],
])('code %j with %d members held', (code, count, disc, name, memberLine, button) => {
  const card = renderCard(code, count);
  expect(card.text).toBe(`${disc}${name}Invited by ann${memberLine ?? ''}${button}`);
  expect(card.button).toBe(button);
});

test.each([
  ['javascript:alert(1)'],
  ['data:image/svg+xml,<svg onload="alert(1)"/>'],
  ['"><script>alert(1)</script>'],
  ['/relative/icon.png'],
])('the icon %j loads nothing and the initial shows', (icon) => {
  const card = renderCard('abc', 3, [guild('abc12345', 'cats', icon)]);
  expect(card.image).toBeNull();
  expect(card.text.startsWith('Ccats')).toBe(true);
});

test('a web icon fills the disc in place of the initial', () => {
  const card = renderCard('abc', 3, [guild('abc12345', 'cats', 'https://img.example/c.png')]);
  expect(card.image?.getAttribute('src')).toBe('https://img.example/c.png');
  expect(card.text.startsWith('cats')).toBe(true);
});

test('a hostile name is drawn as text', () => {
  const card = renderCard('abc', 3, [guild('abc12345', '<img src=x onerror=alert(1)>')]);
  expect(card.image).toBeNull();
  expect(card.text).toContain('<img src=x onerror=alert(1)>');
});

test('the channel card opens or joins its code', () => {
  const onJoinGuild = vi.fn<(code: string) => void>();
  render(<ChannelInviteCard code="abc12345" onJoinGuild={onJoinGuild} />);
  expect(screen.getByText('Server Invite')).toBeTruthy();
  fireEvent.click(screen.getByRole('button', { name: 'View / Join Server' }));
  expect(onJoinGuild.mock.calls).toEqual([['abc12345']]);
});
