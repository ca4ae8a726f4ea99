// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import type { Id } from '../../relay/protocol';
import { type FriendLists, noFriends } from '../friendLists';
import { FriendsView } from './FriendsView';

afterEach(cleanup);

const friends: FriendLists = {
  online: [{ username: 'zoe', online: true }],
  offline: [
    { username: '<b>bob</b>', online: false },
    { username: 'alice', online: false },
  ],
  outgoing: [{ username: 'nobody reads this' }],
  pending: [{ id: 7, sender: 'mallory' }, { id: 'r8', username: 'trent' }, { id: 9 }],
};

function renderView(lists: FriendLists = friends) {
  const actions = {
    onMessage: vi.fn<(username: string) => void>(),
    onRemove: vi.fn<(username: string) => void>(),
    onAccept: vi.fn<(requestId: Id) => void>(),
    onReject: vi.fn<(requestId: Id) => void>(),
    onAddFriend: vi.fn<() => void>(),
  };
  render(<FriendsView friends={lists} {...actions} />);
  return actions;
}

const openTab = (name: string) => {
  fireEvent.click(screen.getByRole('tab', { name: new RegExp(`^${name}`) }));
};
const heading = () => screen.getByRole('heading', { level: 3 }).textContent;
/** Each row as "disc letter, name / status". */
const rows = () =>
  screen.queryAllByRole('listitem').map((row) => {
    const disc = row.querySelector('[aria-hidden]')?.textContent ?? '';
    const [name, status] = Array.from(row.querySelectorAll('p'), (line) => line.textContent);
    return `${disc} ${name ?? ''} / ${status ?? ''}`;
  });

describe('tabs', () => {
  test.each([
    ['Online', 'Online — 1', ['Z zoe / Online']],
    ['All', 'All Friends — 3', ['< <b>bob</b> / Offline', 'A alice / Offline', 'Z zoe / Online']],
    [
      'Pending',
      'Pending — 3',
      [
        'M mallory / Incoming Friend Request',
        'T trent / Incoming Friend Request',
        '?  / Incoming Friend Request',
      ],
    ],
    ['Blocked', 'Blocked', []],
  ])('%s lists its entries under its heading', (tab, title, listed) => {
    renderView();
    openTab(tab);
    expect(heading()).toBe(title);
    expect(rows()).toEqual(listed);
    expect(screen.queryByText('No friends to show... yet!') !== null).toBe(listed.length === 0);
    expect(screen.getByRole('tab', { selected: true }).textContent).toMatch(new RegExp(`^${tab}`));
  });

  test('opens on the online tab, empty lists show the empty text and a zero count', () => {
    renderView(noFriends);
    expect(heading()).toBe('Online — 0');
    expect(screen.getByText('No friends to show... yet!')).toBeDefined();
  });

  test.each([
    [friends, 'Pending3'],
    [{ ...friends, pending: [] }, 'Pending'],
  ])('the pending tab carries a badge only while requests wait', (lists, label) => {
    renderView(lists);
    expect(screen.getByRole('tab', { name: /^Pending/ }).textContent).toBe(label);
  });

  test('a name with markup is shown as text', () => {
    renderView();
    openTab('All');
    expect(screen.getByText('<b>bob</b>')).toBeDefined();
    expect(document.querySelector('b')).toBeNull();
  });
});

describe('row actions', () => {
  test('friend rows message and remove by user name', () => {
    const { onMessage, onRemove } = renderView();
    const row = screen.getByText('zoe').closest('li') as HTMLElement;
    fireEvent.click(within(row).getByRole('button', { name: 'Message' }));
    fireEvent.click(within(row).getByRole('button', { name: 'Remove Friend' }));
    expect(onMessage).toHaveBeenCalledExactlyOnceWith('zoe');
    expect(onRemove).toHaveBeenCalledExactlyOnceWith('zoe');
  });

  test('request rows accept and ignore by request id', () => {
    const { onAccept, onReject } = renderView();
    openTab('Pending');
    const [first, second] = screen.getAllByRole('listitem') as [HTMLElement, HTMLElement];
    fireEvent.click(within(first).getByRole('button', { name: 'Accept' }));
    fireEvent.click(within(second).getByRole('button', { name: 'Ignore' }));
    expect(onAccept).toHaveBeenCalledExactlyOnceWith(7);
    expect(onReject).toHaveBeenCalledExactlyOnceWith('r8');
  });

  test('"Add Friend" asks for the dialog', () => {
    const { onAddFriend } = renderView();
    fireEvent.click(screen.getByRole('button', { name: 'Add Friend' }));
    expect(onAddFriend).toHaveBeenCalledOnce();
  });
});
