// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import type { Channel, Guild, Id } from '../../relay/protocol';
import { MobileGuildView } from './MobileGuildView';

afterEach(cleanup);

const channels: Channel[] = [
  { id: 1, name: 'general', position: 0 },
  { id: '2', name: 'Lounge', type: 'voice', position: 1 },
  { id: 3, name: '<img src=x onerror=alert(1)>', type: 'text', position: 2 },
];
const hostile: Guild = { id: 'g1', name: '<b>Guild</b>', channels, categories: [{ id: 9, name: 'Ignored' }] };

function renderView(guild: Guild | undefined, activeChannel: Id | null = null) {
  const onSelectChannel = vi.fn<(channelId: Id) => void>();
  const view = render(
    <MobileGuildView guild={guild} activeChannel={activeChannel} onSelectChannel={onSelectChannel} />,
  );
  return { ...view, onSelectChannel };
}

const rowButtons = () => screen.getAllByRole('listitem').map((item) => item.querySelector('button') as HTMLElement);

describe('MobileGuildView', () => {
  test('draws the name and every channel in list order, with its icon and the active one marked', () => {
    const { container } = renderView(hostile, 2);
    expect(screen.getByRole('heading').textContent).toBe('<b>Guild</b>');
    expect(
      rowButtons().map((row) => [
        row.textContent,
        row.querySelector('svg')?.classList.contains('lucide-volume-2') ? 'speaker' : 'hash',
        row.getAttribute('aria-current'),
      ]),
    ).toEqual([
      ['general', 'hash', null],
      ['Lounge', 'speaker', 'page'],
      ['<img src=x onerror=alert(1)>', 'hash', null],
    ]);
    expect(container.querySelector('img, b')).toBeNull();
    expect(screen.getByRole('button', { name: 'Guild menu' })).toBeDefined();
  });

  test.each([
    ['no guild', undefined],
    ['a guild without channels', { id: 'g2', name: 'Empty' }],
  ])('%s: nothing, or the header alone', (_label, guild) => {
    const { container } = renderView(guild);
    expect(screen.queryAllByRole('listitem')).toEqual([]);
    expect(container.textContent).toBe(guild?.name ?? '');
  });

  test('a press selects the channel by its own id; the menu button does nothing', () => {
    const { onSelectChannel } = renderView(hostile);
    fireEvent.click(screen.getByRole('button', { name: 'Guild menu' }));
    fireEvent.click(screen.getByRole('button', { name: 'Lounge' }));
    fireEvent.click(screen.getByRole('button', { name: 'general' }));
    expect(onSelectChannel.mock.calls).toEqual([['2'], [1]]);
  });
});

const nextPaint = () =>
  new Promise((resolve) => {
    requestAnimationFrame(resolve);
  });

/**
 * A pointer going down on the row, moving to (dx, dy) and going up there, then the click a browser
 * sends after it; returns the row's offset as drawn just before the pointer went up.
 */
async function swipe(row: HTMLElement, dx: number, dy: number, end: 'pointerUp' | 'pointerCancel' = 'pointerUp') {
  const at = (x: number, y: number) => ({
    pointerId: 1,
    isPrimary: true,
    button: 0,
    clientX: 100 + x,
    clientY: 50 + y,
  });
  fireEvent.pointerDown(row, at(0, 0));
  fireEvent.pointerMove(row, at(dx / 2, dy / 2));
  fireEvent.pointerMove(row, at(dx, dy));
  // Motion draws a changed value on its next frame.
  await nextPaint();
  await nextPaint();
  const offset = row.style.transform;
  fireEvent[end](row, at(dx, dy));
  if (end === 'pointerUp') fireEvent.click(row);
  return offset;
}

describe('channel row swipe', () => {
  test.each([
    // dx, dy, how it ends, row offset at the end of the drag, selects
    [0, 0, 'pointerUp', 'none', true],
    [5, -4, 'pointerUp', 'none', true],
    [60, 2, 'pointerUp', 'translateX(30px)', false],
    [80, 0, 'pointerUp', 'translateX(40px)', false],
    [81, 10, 'pointerUp', 'translateX(40.5px)', true],
    [300, 0, 'pointerUp', 'translateX(150px)', true],
    [-120, 0, 'pointerUp', 'none', false],
    [90, 120, 'pointerUp', 'none', false],
    [200, 0, 'pointerCancel', 'translateX(100px)', false],
  ] as const)('to (%f, %f), ending by %s: offset %s, selects %s', async (dx, dy, end, offset, selects) => {
    const { onSelectChannel } = renderView(hostile);
    const row = screen.getByRole('button', { name: 'general' });
    expect(await swipe(row, dx, dy, end)).toBe(offset);
    expect(onSelectChannel.mock.calls).toEqual(selects ? [[1]] : []);
  });

  test('a released row springs back to rest, and the next tap selects again', async () => {
    const { onSelectChannel } = renderView(hostile);
    const row = screen.getByRole('button', { name: 'general' });
    await swipe(row, 60, 0);
    await waitFor(
      () => {
        expect(row.style.transform).toMatch(/^(none|translateX\(0px\))$/);
      },
      { timeout: 3000 },
    );
    await swipe(row, 0, 0);
    expect(onSelectChannel.mock.calls).toEqual([[1]]);
  });
});
