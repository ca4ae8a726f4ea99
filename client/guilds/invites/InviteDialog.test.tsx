// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import { InviteDialog } from './InviteDialog';

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const noop = () => undefined;
const copyButton = () => screen.getByRole('button', { name: /^Cop/ });
/** Clicks Copy and lets the clipboard's answer reach the button. */
const clickCopy = async () => {
  await act(async () => {
    fireEvent.click(copyButton());
    await Promise.resolve();
  });
};
const advance = (ms: number) => {
  act(() => {
    vi.advanceTimersByTime(ms);
  });
};

test('it shows the invite link of its guild, following a change of guild', () => {
  const { rerender } = render(<InviteDialog guildId="0123456789abcdef" guildName="<b>Cats</b>" onClose={noop} />);
  expect(screen.getByRole('dialog', { name: 'Invite friends to <b>Cats</b>' })).toBeTruthy();
  expect(screen.getByText('https://velto.example/invite/01234567')).toBeTruthy();
  expect(screen.getByText('This link never expires and has unlimited uses')).toBeTruthy();

  rerender(<InviteDialog guildId="abc" guildName="Dogs" onClose={noop} />);
  expect(screen.getByText('https://velto.example/invite/abc')).toBeTruthy();
});

test('each copy shows "Copied!" for 2000 ms on its own timer; a later click does not lengthen it', async () => {
  const writeText = vi.spyOn(navigator.clipboard, 'writeText').mockResolvedValue(undefined);
  render(<InviteDialog guildId="0123456789abcdef" guildName="Cats" onClose={noop} />);
  expect(copyButton().textContent).toBe('Copy');

  await clickCopy();
  expect(copyButton().textContent).toBe('Copied!');
  advance(1500);
  await clickCopy();
  advance(499);
  expect(copyButton().textContent).toBe('Copied!');
  advance(1);
  expect(copyButton().textContent).toBe('Copy');
  advance(1500);
  expect(copyButton().textContent).toBe('Copy');
  expect(writeText.mock.calls).toEqual([
    ['https://velto.example/invite/01234567'],
    ['https://velto.example/invite/01234567'],
  ]);
});

test.each([
  ['rejects', () => Promise.reject(new Error('denied'))],
  [
    'throws',
    () => {
      throw new TypeError('no clipboard');
    },
  ],
])('a clipboard that %s shows "Copy failed" for 2000 ms and leaves no unhandled rejection', async (_, write) => {
  const unhandled = vi.fn();
  process.on('unhandledRejection', unhandled);
  try {
    // A plain function: a spy would handle the rejection itself while recording it.
    vi.stubGlobal('navigator', { clipboard: { writeText: write } });
    render(<InviteDialog guildId="0123456789abcdef" guildName="Cats" onClose={noop} />);
    await clickCopy();
    expect(copyButton().textContent).toBe('Copy failed');
    advance(2000);
    expect(copyButton().textContent).toBe('Copy');
    await new Promise((resolve) => setImmediate(resolve));
    expect(unhandled).not.toHaveBeenCalled();
  } finally {
    process.off('unhandledRejection', unhandled);
  }
});

test('closing the dialog stops its timers, and a copy that settles later starts none', async () => {
  vi.spyOn(navigator.clipboard, 'writeText').mockResolvedValue(undefined);
  const { unmount } = render(<InviteDialog guildId="0123456789abcdef" guildName="Cats" onClose={noop} />);
  await clickCopy();
  fireEvent.click(copyButton());
  unmount();
  await new Promise((resolve) => setImmediate(resolve));
  expect(vi.getTimerCount()).toBe(0);
});
