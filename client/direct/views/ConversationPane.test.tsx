// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import type { MessageEntry } from '../messageEntry';
import { ConversationPane, type ConversationPaneProps } from './ConversationPane';

vi.mock('../../ui/VirtualList', async () => ({
  VirtualList: (await import('../../testing/PlainList')).PlainList,
}));

afterEach(cleanup);

let nextId = 1;
const entry = (sender: string, recipient: string, content: string, isMe = false): MessageEntry => ({
  id: nextId++,
  sender,
  recipient,
  content,
  timestamp: 1_700_000_000,
  isMe,
});

// "me" talks with ann and bob; ann's relay adds its host to her name.
const history = [
  entry('me', 'ann', 'to ann', true),
  entry('ann@relay.example', 'me', 'from ann'),
  entry('me', 'bob', 'to bob', true),
  entry('bob', 'me', 'from bob'),
  entry('annette', 'me', 'from annette'),
];

function renderPane(props: Partial<ConversationPaneProps> = {}) {
  const actions = {
    onComposerTextChange: vi.fn<(text: string) => void>(),
    onSendDirectMessage: vi.fn<() => void>(),
    onOpenProfile: vi.fn<(username: string) => void>(),
  };
  const view = render(
    <ConversationPane
      activeConvo="ann"
      messages={history}
      recipientKey={null}
      composerText=""
      {...actions}
      {...props}
    />,
  );
  return { ...actions, view };
}

const shownContents = () => screen.queryAllByTestId('row').map((row) => row.querySelector('p')?.textContent);

describe('conversation filter', () => {
  test.each([
    ['ann', ['to ann', 'from ann']],
    ['bob', ['to bob', 'from bob']],
    ['annette', ['from annette']],
    ['carol', []],
  ])('with %s open only that conversation is shown, in order', (peer, contents) => {
    renderPane({ activeConvo: peer });
    expect(shownContents()).toEqual(contents);
  });

  test('an own message stays with its recipient after switching conversations', () => {
    const { view } = renderPane({ activeConvo: 'ann' });
    view.rerender(
      <ConversationPane
        activeConvo="bob"
        messages={[...history, entry('me', 'ann', 'late to ann', true)]}
        recipientKey={null}
        composerText=""
        onComposerTextChange={vi.fn()}
        onSendDirectMessage={vi.fn()}
        onOpenProfile={vi.fn()}
      />,
    );
    expect(shownContents()).toEqual(['to bob', 'from bob']);
  });
});

test.each([
  [null, false],
  ['a2V5', true],
])('with recipient key %s the E2EE badge shows: %s', (recipientKey, shown) => {
  renderPane({ recipientKey });
  expect(screen.queryByText('🔒 E2EE') !== null).toBe(shown);
});

describe('a message row', () => {
  test('shows sender and content as text, never as markup, and opens the profile by user name', () => {
    const hostile = entry('<b>eve</b>@relay.example', 'me', '<img src=x onerror=alert(1)>');
    const { onOpenProfile, view } = renderPane({ activeConvo: '<b>eve</b>', messages: [hostile] });
    const row = screen.getByTestId('row');

    expect(within(row).getByText('<b>eve</b>@relay.example')).toBeDefined();
    expect(within(row).getByText('<img src=x onerror=alert(1)>')).toBeDefined();
    expect(view.container.querySelector('img, b')).toBeNull();

    const avatar = within(row).getByRole('button', { name: 'Profile of <b>eve</b>' });
    expect(avatar.textContent).toBe('<');
    fireEvent.click(avatar);
    expect(onOpenProfile).toHaveBeenCalledExactlyOnceWith('<b>eve</b>');
  });

  test('shows the time of day with seconds, from a timestamp in seconds', () => {
    renderPane({ messages: [{ ...entry('ann', 'me', 'hi'), timestamp: 1_700_000_007 }] });
    const expected = new Date(1_700_000_007_000).toLocaleTimeString();
    expect(screen.getByTestId('row').querySelector('time')?.textContent).toBe(expected);
  });

  test('hands its content to the invite slot', () => {
    const renderInvite = vi.fn((entry: MessageEntry) => <aside>card for {entry.content}</aside>);
    renderPane({ activeConvo: 'bob', renderInvite });
    expect(renderInvite.mock.calls.map(([entry]) => entry.content)).toEqual(['to bob', 'from bob']);
    expect(screen.getByText('card for from bob')).toBeDefined();
  });
});

describe('composer', () => {
  test('reports typing, and sends on Enter or the send button', () => {
    const { onComposerTextChange, onSendDirectMessage } = renderPane({ composerText: 'draft' });
    const field = screen.getByPlaceholderText('Message @ann');
    expect((field as HTMLInputElement).value).toBe('draft');

    fireEvent.change(field, { target: { value: 'draft!' } });
    expect(onComposerTextChange).toHaveBeenCalledExactlyOnceWith('draft!');

    fireEvent.submit(field);
    fireEvent.click(screen.getByRole('button', { name: 'Send' }));
    expect(onSendDirectMessage).toHaveBeenCalledTimes(2);
  });
});
