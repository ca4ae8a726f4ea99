// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import type { MessageEntry } from '../messageEntry';
import type { RecipientTrust } from '../trust/recipientTrust';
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
  protection: 'sealed',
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
    onAcceptKey: vi.fn<(peer: string) => void>(),
    onNoKeyNoticeShown: vi.fn<(peer: string) => void>(),
  };
  const view = render(
    <ConversationPane
      activeConvo="ann"
      messages={history}
      trust={{ kind: 'waiting' }}
      sendHeld={false}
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
        trust={{ kind: 'waiting' }}
        sendHeld={false}
        composerText=""
        onComposerTextChange={vi.fn()}
        onSendDirectMessage={vi.fn()}
        onAcceptKey={vi.fn()}
        onNoKeyNoticeShown={vi.fn()}
        onOpenProfile={vi.fn()}
      />,
    );
    expect(shownContents()).toEqual(['to bob', 'from bob']);
  });
});

describe('what the pane says about keys', () => {
  const KEY = 'a2V5';
  // Header marks, the line over the composer, and the composer's own notice, for ann's key.
  test.each<{ trust: RecipientTrust; sendHeld: boolean; header: string[]; line: string | null; notice: string | null }>([
    { trust: { kind: 'waiting' }, sendHeld: false, header: [], line: null, notice: null },
    { trust: { kind: 'waiting' }, sendHeld: true, header: [], line: null, notice: "Waiting for ann's security key…" },
    {
      trust: { kind: 'unencrypted', noticeShown: true },
      sendHeld: false,
      header: [],
      line: 'Messages to ann are not encrypted: they have no security key.',
      notice: null,
    },
    { trust: { kind: 'invalid' }, sendHeld: false, header: [], line: null, notice: null },
    {
      trust: { kind: 'changed', key: KEY },
      sendHeld: true,
      header: [],
      line: "ann's security key changed.Accept new key",
      notice: "Sending is paused until you accept ann's new key.",
    },
    { trust: { kind: 'sealed', key: KEY, verified: false }, sendHeld: false, header: ['🔒 E2EE'], line: null, notice: null },
    {
      trust: { kind: 'sealed', key: KEY, verified: true },
      sendHeld: false,
      header: ['🔒 E2EE', '✓ Verified'],
      line: null,
      notice: null,
    },
  ])('$trust.kind, a text held: $sendHeld', ({ trust, sendHeld, header, line, notice }) => {
    const { view } = renderPane({ trust, sendHeld });
    const marks = [...(view.container.querySelector('header')?.querySelectorAll('span') ?? [])];
    expect(marks.map((mark) => mark.textContent)).toEqual(header);
    expect(screen.queryByRole('status')?.textContent ?? null).toBe(line);
    const described = screen.getByRole('textbox').getAttribute('aria-describedby');
    expect(described === null ? null : document.getElementById(described)?.textContent).toBe(notice);
  });

  test('"Accept new key" accepts for the open peer', () => {
    const { onAcceptKey } = renderPane({ trust: { kind: 'changed', key: KEY } });
    fireEvent.click(screen.getByRole('button', { name: 'Accept new key' }));
    expect(onAcceptKey).toHaveBeenCalledExactlyOnceWith('ann');
  });

  test('the no-key line reports that it was shown, once it is on screen and only until it counts', () => {
    const { onNoKeyNoticeShown, view } = renderPane({ trust: { kind: 'unencrypted', noticeShown: false } });
    expect(onNoKeyNoticeShown).toHaveBeenCalledExactlyOnceWith('ann');
    onNoKeyNoticeShown.mockClear();
    view.rerender(
      <ConversationPane
        activeConvo="ann"
        messages={history}
        trust={{ kind: 'unencrypted', noticeShown: true }}
        sendHeld={false}
        composerText=""
        onComposerTextChange={vi.fn()}
        onSendDirectMessage={vi.fn()}
        onAcceptKey={vi.fn()}
        onNoKeyNoticeShown={onNoKeyNoticeShown}
        onOpenProfile={vi.fn()}
      />,
    );
    expect(onNoKeyNoticeShown).not.toHaveBeenCalled();
  });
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

  test('says "not encrypted" under an unsealed message only', () => {
    const plain = { ...entry('ann', 'me', 'plain hello'), protection: 'plain' as const };
    renderPane({ messages: [entry('ann', 'me', 'sealed hello'), plain] });
    const [sealedRow, plainRow] = screen.getAllByTestId('row');
    expect(sealedRow && within(sealedRow).queryByText('not encrypted')).toBeNull();
    expect(plainRow && within(plainRow).getByText('not encrypted')).toBeDefined();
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
