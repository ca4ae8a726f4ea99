// @vitest-environment happy-dom
import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi, type MockInstance } from 'vitest';
import { VIEW_HEIGHT, fakeLayout } from '../testing/fakeLayout';
import { VirtualList } from './VirtualList';

interface Line {
  id: number;
  text: string;
}
const lines = (count: number, from = 0): Line[] =>
  Array.from({ length: count }, (_, i) => ({ id: from + i, text: `line ${String(from + i)}` }));

interface ListProps {
  items: readonly Line[];
  trigger?: unknown;
  onReachTop?: () => void;
  followEnd?: boolean;
}

function List({ items, trigger, onReachTop, followEnd }: ListProps) {
  return (
    <VirtualList
      items={items}
      itemKey={(line) => line.id}
      renderItem={(line) => <p>{line.text}</p>}
      scrollTrigger={trigger}
      onReachTop={onReachTop}
      followEnd={followEnd}
    />
  );
}

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 20)));
const shownTexts = () => screen.queryAllByText(/^line /).map((p) => p.textContent);

let scrollTo: MockInstance<Element['scrollTo']>;
const behaviours = () => scrollTo.mock.calls.map(([options]) => (options as ScrollToOptions).behavior);
const smoothScrolls = () => behaviours().filter((b) => b === 'smooth').length;

beforeEach(() => {
  scrollTo = fakeLayout();
});
afterEach(cleanup);

describe('first showing', () => {
  test.each([
    ['given at mount', false],
    ['arriving after an empty first render', true],
  ])('a long history %s jumps to its end and draws only the rows near it', async (_, startEmpty) => {
    const history = lines(10_000);
    const view = render(<List items={startEmpty ? [] : history} />);
    if (startEmpty) {
      await settle();
      view.rerender(<List items={history} />);
    }
    await settle();

    const shown = shownTexts();
    expect(shown).toContain('line 9999');
    expect(shown).not.toContain('line 0');
    expect(shown.length).toBeLessThan(50);
    expect(behaviours()).toContain('auto');
    expect(smoothScrolls()).toBe(0);
  });
});

const scroller = (view: ReturnType<typeof render>) => view.container.firstElementChild as HTMLElement;
/** How far the viewport's bottom stays above the end of the list. */
const shortOfEnd = (view: ReturnType<typeof render>) => {
  const box = scroller(view);
  return box.scrollHeight - box.scrollTop - VIEW_HEIGHT;
};

describe('later changes', () => {
  test('a reader at the end sees a new row at once; one who scrolled up is glided back by a new row or trigger', async () => {
    const first = lines(30);
    const view = render(<List items={first} trigger="a" />);
    await settle();
    const scrollsAfterOpening = scrollTo.mock.calls.length;
    view.rerender(<List items={first} trigger="a" />);
    await settle();
    expect(scrollTo.mock.calls.length).toBe(scrollsAfterOpening);

    const longer = [...first, ...lines(1, 30)];
    view.rerender(<List items={longer} trigger="a" />);
    await settle();
    expect(shownTexts()).toContain('line 30');
    expect(shortOfEnd(view)).toBe(0);
    expect(smoothScrolls()).toBe(0);

    const readUp = () => {
      act(() => {
        scroller(view).scrollTo({ top: 0 });
      });
    };
    readUp();
    await settle();
    const longest = [...longer, ...lines(1, 31)];
    view.rerender(<List items={longest} trigger="a" />);
    await settle();
    expect(smoothScrolls()).toBe(1);
    expect(shownTexts()).toContain('line 31');

    readUp();
    await settle();
    view.rerender(<List items={longest} trigger="b" />);
    await settle();
    expect(smoothScrolls()).toBe(2);
    expect(shortOfEnd(view)).toBe(0);
  });
});

describe('rows of another height than the guess of 64 px', () => {
  test.each([100, 30])('%i px rows: the end is wholly in view on opening and after new rows, kept or glided to', async (rowHeight) => {
    scrollTo = fakeLayout(rowHeight);
    const view = render(<List items={lines(200)} />);
    await settle();
    expect(shortOfEnd(view)).toBe(0);

    view.rerender(<List items={lines(201)} />);
    await settle();
    expect(shortOfEnd(view)).toBe(0);
    expect(shownTexts()).toContain('line 200');

    act(() => {
      scroller(view).scrollTo({ top: 0 });
    });
    await settle();
    view.rerender(<List items={lines(202)} />);
    await settle();
    expect(smoothScrolls()).toBe(1);
    expect(shortOfEnd(view)).toBe(0);
  });
});

/** Where the row showing `text` sits, measured from the top of the scroller's viewport. */
const screenTop = (view: ReturnType<typeof render>, text: string) => {
  const row = screen.getByText(text).parentElement as HTMLElement;
  return Number.parseFloat(/translateY\((.+)px\)/.exec(row.style.transform)?.[1] ?? 'NaN') - scroller(view).scrollTop;
};

describe('a list read from the top', () => {
  test('opens at its top, and keeps the row the reader is at in place while rows come and go above it', async () => {
    const view = render(<List items={lines(200)} followEnd={false} />);
    await settle();
    expect(shownTexts()).toContain('line 0');
    act(() => {
      scroller(view).scrollTo({ top: 2_010 });
    });
    await settle();
    // The row partly above the viewport's top.
    const reader = shownTexts().find((text) => screenTop(view, text) < 0 && screenTop(view, text) > -40);
    if (reader === undefined) throw new Error('No row at the top of the viewport');
    const readerTop = screenTop(view, reader);

    // One row gone and three new ones above the reader's.
    const changed = [...lines(10), ...lines(3, 500), ...lines(190, 10).filter((line) => line.id !== 20)];
    view.rerender(<List items={changed} followEnd={false} />);
    await settle();
    expect(screenTop(view, reader)).toBe(readerTop);
    expect(smoothScrolls()).toBe(0);
  });
});

describe('older rows in front', () => {
  test('scrolling within a screen of the top says so; rows added in front leave the shown rows in place', async () => {
    const onReachTop = vi.fn();
    const newest = lines(100, 1000);
    const view = render(<List items={newest} onReachTop={onReachTop} />);
    await settle();
    act(() => {
      scroller(view).scrollTo({ top: 1000 });
    });
    await settle();
    expect(onReachTop).not.toHaveBeenCalled();

    // Partway into a row, so a shift by whole rows would show.
    act(() => {
      scroller(view).scrollTo({ top: 130 });
    });
    await settle();
    expect(onReachTop).toHaveBeenCalled();
    const anchorTop = screenTop(view, 'line 1003');
    expect(anchorTop).toBe(-10);

    const scrollsBefore = scrollTo.mock.calls.length;
    view.rerender(<List items={[...lines(50, 900), ...newest]} onReachTop={onReachTop} />);
    await settle();
    expect(screenTop(view, 'line 1003')).toBe(anchorTop);
    expect(smoothScrolls()).toBe(0);
    const laterTops = scrollTo.mock.calls.slice(scrollsBefore).map(([options]) => (options as ScrollToOptions).top);
    expect(laterTops).not.toContain(0);

    // A row added at the end still brings the end into view.
    view.rerender(<List items={[...lines(50, 900), ...newest, ...lines(1, 1100)]} onReachTop={onReachTop} />);
    await settle();
    expect(shownTexts()).toContain('line 1100');
  });
});
