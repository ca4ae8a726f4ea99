// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { askText } from '../../platform/dialogs';
import { HomeSidebar, type HomeSidebarProps } from './HomeSidebar';

vi.mock('../../platform/dialogs', () => ({ askText: vi.fn() }));

beforeEach(() => {
  vi.mocked(askText).mockReset();
});
afterEach(cleanup);

function renderSidebar(props: Partial<HomeSidebarProps> = {}) {
  const actions = {
    onHome: vi.fn<() => void>(),
    onShowFriends: vi.fn<() => void>(),
    onOpenConversation: vi.fn<(name: string) => void>(),
    onSelectConversation: vi.fn<(name: string) => void>(),
    onToggleSound: vi.fn<() => void>(),
    onRequestNotifications: vi.fn<() => void>(),
    onSignOut: vi.fn<() => void>(),
  };
  render(
    <HomeSidebar
      username="me"
      conversations={['ann', '<i>eve</i>']}
      activeConvo="ann"
      soundEnabled
      {...actions}
      {...props}
    />,
  );
  return actions;
}

const press = (name: string) => {
  fireEvent.click(screen.getByRole('button', { name }));
};

describe('new conversation prompt', () => {
  test.each([
    ['a name', 'bob', ['bob']],
    ['an empty answer', '', []],
    ['a cancelled prompt', null, []],
  ])('%s opens %j', (_, answer, opened) => {
    vi.mocked(askText).mockReturnValue(answer);
    const { onOpenConversation } = renderSidebar();
    press('New conversation');
    expect(askText).toHaveBeenCalledExactlyOnceWith('Enter username to chat with:');
    expect(onOpenConversation.mock.calls.flat()).toEqual(opened);
  });
});

test('conversation rows open their conversation and mark the open one; names are text', () => {
  const { onSelectConversation } = renderSidebar();
  expect(screen.getByRole('button', { name: 'ann' }).getAttribute('aria-current')).toBe('page');
  const eve = screen.getByRole('button', { name: '<i>eve</i>' });
  expect(eve.hasAttribute('aria-current')).toBe(false);
  expect(document.querySelector('i')).toBeNull();

  fireEvent.click(eve);
  expect(onSelectConversation).toHaveBeenCalledExactlyOnceWith('<i>eve</i>');
});

test('"Home" and "Friends" reach their actions', () => {
  const { onHome, onShowFriends } = renderSidebar();
  expect(screen.getByRole('button', { name: 'Home' }).title).toBe('Home (ESC)');
  press('Home');
  press('Friends');
  expect(onHome).toHaveBeenCalledOnce();
  expect(onShowFriends).toHaveBeenCalledOnce();
});

describe('user bar', () => {
  test.each([
    [true, 'Mute sounds'],
    [false, 'Unmute sounds'],
  ])('with sound on = %s the speaker reads %s and flips the sound', (soundEnabled, label) => {
    const { onToggleSound } = renderSidebar({ soundEnabled });
    const speaker = screen.getByRole('button', { name: label });
    expect(speaker.title).toBe(label);
    fireEvent.click(speaker);
    expect(onToggleSound).toHaveBeenCalledOnce();
  });

  test('the bell asks for notifications; the gear signs out and has no tooltip', () => {
    const { onRequestNotifications, onSignOut } = renderSidebar();
    expect(screen.getByRole('button', { name: 'Enable Desktop Notifications' }).title).toBe(
      'Enable Desktop Notifications',
    );
    press('Enable Desktop Notifications');
    expect(onRequestNotifications).toHaveBeenCalledOnce();

    const gear = screen.getByRole('button', { name: 'Sign out' });
    expect(gear.hasAttribute('title')).toBe(false);
    fireEvent.click(gear);
    expect(onSignOut).toHaveBeenCalledOnce();
  });
});
