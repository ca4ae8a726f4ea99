// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import type { MessageEntry } from '../messageEntry';
import { UserProfilePanel } from './UserProfilePanel';
import { profileStats } from './profileStats';

vi.mock('../../settings', () => ({ settings: { relayEndpoint: 'wss://relay.example.org:8443/socket' } }));

afterEach(cleanup);

const entry = (sender: string, recipient: string, isMe: boolean): MessageEntry => ({
  id: `${sender}>${recipient}`,
  sender,
  recipient,
  content: 'hi',
  timestamp: 0,
  isMe,
  protection: 'sealed',
});

// The signed-in user is "me".
const held = [
  entry('me', 'ann', true),
  entry('me', 'ann', true),
  entry('ann@relay.example', 'me', false),
  entry('me', 'bob', true),
  entry('bob', 'me', false),
  entry('annette', 'me', false),
];

describe('profile counts', () => {
  test.each([
    ['a user who wrote and was written to', 'ann', { total: 3, sent: 1 }],
    ['a user only written by others', 'annette', { total: 1, sent: 1 }],
    ['a user with no entries', 'carol', { total: 0, sent: 0 }],
    ['the own user, counting every own entry', 'me', { total: 3, sent: 3 }],
  ])('%s', (_, username, counts) => {
    expect(profileStats(held, username)).toEqual(counts);
  });
});

describe('UserProfilePanel', () => {
  function renderPanel(username = 'ann', messages: readonly MessageEntry[] = held) {
    const onClose = vi.fn<() => void>();
    const view = render(<UserProfilePanel username={username} messages={messages} onClose={onClose} />);
    return { onClose, view };
  }

  test('shows the name at the relay host and the counts under their labels', () => {
    renderPanel();
    expect(screen.getByText('ann@relay.example.org')).toBeDefined();
    expect(screen.getByText('Total Messages').previousSibling?.textContent).toBe('3');
    expect(screen.getByText('Messages Sent').previousSibling?.textContent).toBe('1');
    expect(screen.getByText('Unknown')).toBeDefined();
  });

  test('follows the list while it is open', () => {
    const { view } = renderPanel('carol', []);
    expect(screen.getByText('Total Messages').previousSibling?.textContent).toBe('0');
    view.rerender(<UserProfilePanel username="carol" messages={[entry('carol', 'me', false)]} onClose={vi.fn()} />);
    expect(screen.getByText('Total Messages').previousSibling?.textContent).toBe('1');
    expect(screen.getByText('Messages Sent').previousSibling?.textContent).toBe('1');
  });

  test('closes from the overlay outside the card and the close button, not from inside the card', () => {
    const { onClose } = renderPanel();
    const card = screen.getByRole('dialog');
    fireEvent.click(card);
    fireEvent.click(screen.getByText('Message Stats'));
    expect(onClose).not.toHaveBeenCalled();

    fireEvent.click(card.parentElement as HTMLElement);
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
