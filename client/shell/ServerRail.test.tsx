// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';
import type { Guild } from '../relay/protocol';
import { guild } from '../testing/guildTesting';
import { ServerRail } from './ServerRail';

afterEach(cleanup);

const hall = guild('g1', { name: 'Hall' });
const yard = guild('g2', { name: 'Yard' });

function renderRail(leavable: readonly Guild[]) {
  const onLeaveGuild = vi.fn<(guild: Guild) => void>();
  const onSelectGuild = vi.fn<(guild: Guild) => void>();
  render(
    <ServerRail
      guilds={[hall, yard]}
      activeGuild="g1"
      onSelectHome={vi.fn()}
      onSelectGuild={onSelectGuild}
      onCreateServer={vi.fn()}
      canLeave={(candidate) => leavable.includes(candidate)}
      onLeaveGuild={onLeaveGuild}
    />,
  );
  return { onLeaveGuild, onSelectGuild };
}

// The outcome of dispatching: false when a handler prevented the browser's own menu.
const rightClick = (name: string) => fireEvent.contextMenu(screen.getByRole('button', { name }));

test('a guild the user may leave has a menu whose "Leave Server" asks for that guild', () => {
  const { onLeaveGuild, onSelectGuild } = renderRail([yard]);
  expect(rightClick('Yard')).toBe(false);
  expect(screen.getByRole('menu', { name: 'Yard' })).toBeTruthy();
  fireEvent.click(screen.getByRole('menuitem', { name: 'Leave Server' }));
  expect(onLeaveGuild).toHaveBeenCalledExactlyOnceWith(yard);
  expect(onSelectGuild).not.toHaveBeenCalled();
  expect(screen.queryByRole('menu')).toBeNull();
});

test('a guild the user may not leave keeps the browser menu', () => {
  renderRail([yard]);
  expect(rightClick('Hall')).toBe(true);
  expect(screen.queryByRole('menu')).toBeNull();
});

test.each([
  ['a click elsewhere', () => fireEvent.click(document.body)],
  ['Escape', () => fireEvent.keyDown(window, { key: 'Escape' })],
])('%s closes the menu without leaving', (_, close) => {
  const { onLeaveGuild } = renderRail([hall, yard]);
  rightClick('Hall');
  close();
  expect(screen.queryByRole('menu')).toBeNull();
  expect(onLeaveGuild).not.toHaveBeenCalled();
});
