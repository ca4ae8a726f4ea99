// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { Id } from '../../relay/protocol';
import { type FriendLists, noFriends } from '../friendLists';
import { MobileHomeList } from './MobileHomeList';
import { MobileNavItem } from './MobileNavItem';

afterEach(cleanup);

describe('MobileNavItem', () => {
  test.each([
    [0, null],
    [1, '1'],
    [12, '12'],
  ])('a badge of %i shows %s', (badge, shown) => {
    render(<MobileNavItem icon={null} label="Friends" isActive={false} onClick={vi.fn()} badge={badge} />);
    expect(screen.getByRole('button').textContent).toBe(`Friends${shown ?? ''}`);
  });
});

const friends: FriendLists = {
  online: [
    { username: 'Zoe', online: true },
    { username: '<b>bob</b>', online: true },
  ],
  offline: [
    { username: 'émile', online: false },
    { username: 'alice', online: false },
  ],
  outgoing: [{ username: 'ignored' }],
  pending: [{ id: 7, sender: 'mallory' }, { id: 'r8', username: 'trent' }, { id: 9 }],
};

const onSelectConvo = vi.fn<(name: string) => void>();
const onNewDM = vi.fn<() => void>();
const onRequestNotifications = vi.fn<() => void>();
const onAccept = vi.fn<(requestId: Id) => void>();
const onReject = vi.fn<(requestId: Id) => void>();

function renderList(lists: FriendLists = friends, conversations = ['Zoe', 'alice', '<i>eve</i>']) {
  render(
    <MobileHomeList
      conversations={conversations}
      friends={lists}
      onSelectConvo={onSelectConvo}
      onNewDM={onNewDM}
      onRequestNotifications={onRequestNotifications}
      onAccept={onAccept}
      onReject={onReject}
    />,
  );
}

beforeEach(() => {
  for (const action of [onSelectConvo, onNewDM, onRequestNotifications, onAccept, onReject]) action.mockReset();
});

const press = (name: string | RegExp) => {
  fireEvent.click(screen.getByRole('button', { name }));
};
const title = () => screen.getByRole('heading').textContent;
/** Each row as its disc's letter, its name and, on the friends tab, its status line. */
const rows = () => screen.queryAllByRole('listitem').map((row) => row.textContent);

describe('home tab', () => {
  test('lists the conversations in order, marks online friends, and opens the one tapped', () => {
    renderList();
    expect(title()).toBe('Direct Messages');
    expect(rows()).toEqual(['ZZoe', 'Aalice', '<<i>eve</i>']);
    const dots = screen.getAllByRole('listitem').map((row) => within(row).queryByRole('img', { name: 'Online' }));
    expect(dots.map((dot) => dot !== null)).toEqual([true, false, false]);

    press('<i>eve</i>');
    expect(onSelectConvo).toHaveBeenCalledExactlyOnceWith('<i>eve</i>');
  });

  test('the floating button and the bell call their actions; the button shows on the home tab only', () => {
    renderList();
    press('New Message');
    fireEvent.click(screen.getByTitle('Enable Notifications'));
    expect(onNewDM).toHaveBeenCalledOnce();
    expect(onRequestNotifications).toHaveBeenCalledOnce();

    press(/^Notes/);
    expect(title()).toBe('Notes');
    expect(screen.getByText('Notes coming soon.')).toBeDefined();
    expect(screen.queryByRole('button', { name: 'New Message' })).toBeNull();
  });
});

describe('friends tab', () => {
  test('the Friends row carries the pending count, the pending filter too; neither shows without requests', () => {
    renderList();
    expect(screen.getByRole('button', { name: /^Friends/ }).textContent).toBe('Friends3');
    press(/^Friends/);
    expect(title()).toBe('Friends');
    expect(screen.getByRole('button', { name: /^Pending/ }).textContent).toBe('Pending(3)');
    cleanup();

    renderList({ ...friends, pending: [] });
    expect(screen.getByRole('button', { name: /^Friends/ }).textContent).toBe('Friends');
    press(/^Friends/);
    expect(screen.getByRole('button', { name: /^Pending/ }).textContent).toBe('Pending');
  });

  test.each([
    ['Online', ['ZZoeOnline', '<<b>bob</b>Online']],
    // In the user's locale, not by code unit: punctuation first, case and accents folded.
    ['All', ['<<b>bob</b>Online', 'AaliceOffline', 'ÉémileOffline', 'ZZoeOnline']],
    ['Pending', ['MmalloryOffline', 'TtrentOffline', '?Offline']],
  ])('the %s filter lists its rows', (filter, expected) => {
    renderList();
    press(/^Friends/);
    press(new RegExp(`^${filter}`));
    expect(rows()).toEqual(expected);
  });

  test('a request is accepted or ignored by its id; a friend row opens the conversation', () => {
    renderList();
    press(/^Friends/);
    const [zoe] = screen.getAllByRole('button', { name: 'Message' }) as [HTMLElement, HTMLElement];
    fireEvent.click(zoe);
    press(/^Pending/);
    const [mallory, trent] = screen.getAllByRole('listitem') as [HTMLElement, HTMLElement, HTMLElement];
    fireEvent.click(within(mallory).getByRole('button', { name: 'Accept' }));
    fireEvent.click(within(trent).getByRole('button', { name: 'Ignore' }));
    expect(screen.queryByRole('button', { name: 'Message' })).toBeNull();

    expect(onSelectConvo).toHaveBeenCalledExactlyOnceWith('Zoe');
    expect(onAccept).toHaveBeenCalledExactlyOnceWith(7);
    expect(onReject).toHaveBeenCalledExactlyOnceWith('r8');
  });

  test('an empty filter says so; the chosen filter survives a visit to another tab', () => {
    renderList({ ...noFriends, offline: [{ username: 'alice', online: false }] });
    press(/^Friends/);
    expect(rows()).toEqual([]);
    expect(screen.getByText('No friends found.')).toBeDefined();

    press(/^All/);
    press(/^Home/);
    press(/^Friends/);
    expect(screen.getByRole('button', { name: /^All/, pressed: true })).toBeDefined();
    expect(rows()).toEqual(['AaliceOffline']);
  });
});
