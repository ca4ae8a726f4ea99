import { type Key, type ReactNode, useCallback, useEffect, useLayoutEffect, useReducer, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import { ListViewport } from './listViewport';

export interface VirtualListProps<T> {
  items: readonly T[];
  /** A key that stays with its item while the list grows, so measured heights follow the item. */
  itemKey: (item: T) => Key;
  renderItem: (item: T, index: number) => ReactNode;
  /**
   * The scrolling box itself: its size, background and side padding. Vertical spacing belongs in
   * `paddingTop`/`paddingBottom`/`gap`, which the row positions are computed from.
   */
  className?: string;
  /** Read once, when the list is first drawn, as are `paddingBottom`, `gap`, the row height and `followEnd`. */
  paddingTop?: number;
  paddingBottom?: number;
  /** Free space between two rows, in pixels. */
  gap?: number;
  /**
   * The height most rows have. Rows are laid out at this height until drawn; only a drawn row that
   * differs moves the rows after it, so a close guess keeps the scrollbar steady.
   */
  estimatedRowHeight?: number;
  /**
   * Any value whose change should also bring the end into view, besides a change of `items`.
   * `items` is compared by identity, so a caller that derives it should memoise it.
   */
  scrollTrigger?: unknown;
  /**
   * False for a list read from the top (a member list): it stays where the reader left it when
   * its rows change. True by default, for histories.
   */
  followEnd?: boolean;
  /**
   * Told on every scroll that comes within a screen of the top, so an older page can be asked for
   * before the reader gets there. Rows added in front keep the rows on screen where they are.
   */
  onReachTop?: () => void;
  /** Shows a quiet status line above the first row. */
  loadingOlder?: boolean;
}

/**
 * A vertical list that keeps only the rows near the viewport in the document, and works out where
 * the others lie from the typical row height, so a history of thousands of entries opens as fast as
 * a short one. Whenever the list changes it scrolls until its end is in view, unless told not to
 * follow it.
 */
export function VirtualList<T>({
  items,
  itemKey,
  renderItem,
  className,
  paddingTop = 0,
  paddingBottom = 0,
  gap = 0,
  estimatedRowHeight = 64,
  scrollTrigger,
  followEnd = true,
  onReachTop,
  loadingOlder = false,
}: VirtualListProps<T>) {
  const scroller = useRef<HTMLDivElement>(null);
  // The box as tall as the whole list, holding the rows drawn.
  const sizer = useRef<HTMLDivElement>(null);
  const [viewport] = useState(
    () =>
      new ListViewport<T>({
        estimate: estimatedRowHeight,
        spacing: { paddingTop, paddingBottom, gap },
        followEnd,
        trigger: scrollTrigger,
      }),
  );
  const [, redraw] = useReducer((drawn: number) => drawn + 1, 0);
  const [contents] = useState(() => new RowContents<T>());
  viewport.setItems(items, itemKey);
  viewport.setTrigger(scrollTrigger);
  const drawn = viewport.range();

  // Before the browser paints: the rows drawn for the first time are measured (one reading of the
  // layout for all of them) and the list moved to where it is held, so a history opens at its end
  // in its first frame.
  useLayoutEffect(() => {
    const box = scroller.current;
    const drawnRows = sizer.current;
    if (box === null || drawnRows === null) return;
    for (const element of drawnRows.children) {
      const drawnRow = rowOf(element);
      if (drawnRow !== null && viewport.needsMeasuring(drawnRow.index)) {
        viewport.measured(drawnRow.index, drawnRow.row.offsetHeight);
      }
    }
    viewport.viewportResized(box.clientHeight);
    const scroll = viewport.scrollAfterDrawing(drawn, box.scrollTop);
    if (scroll !== null) box.scrollTo(scroll);
    if (viewport.settled(box.scrollTop)) redraw();
  });

  // Rows that change size once drawn (an image loading, a narrower window) and a viewport that
  // does: the change is drawn before the frame that shows it.
  const observer = useRef<ResizeObserver | null>(null);
  useEffect(() => {
    const box = scroller.current;
    const drawnRows = sizer.current;
    if (box === null || drawnRows === null) return;
    const watcher = new ResizeObserver((entries) => {
      for (const { target } of entries) {
        const drawnRow = rowOf(target);
        if (target === box) viewport.viewportResized(box.clientHeight);
        else if (drawnRow !== null) viewport.measured(drawnRow.index, drawnRow.row.offsetHeight);
      }
      if (viewport.settled(box.scrollTop)) flushSync(redraw);
    });
    watcher.observe(box);
    for (const element of drawnRows.children) if (rowOf(element) !== null) watcher.observe(element);
    observer.current = watcher;
    return () => {
      watcher.disconnect();
      observer.current = null;
    };
  }, [viewport]);
  const watchRow = useCallback((row: HTMLDivElement) => {
    observer.current?.observe(row);
    return () => {
      observer.current?.unobserve(row);
    };
  }, []);

  const scrolled = () => {
    const box = scroller.current;
    if (box === null) return;
    if (viewport.scrolled(box.scrollTop)) flushSync(redraw);
    if (onReachTop !== undefined && box.scrollTop <= box.clientHeight) onReachTop();
  };

  const rows: ReactNode[] = [];
  for (let index = drawn.first; index <= drawn.last; index++) {
    const item = items[index];
    if (item === undefined) continue;
    const rowContent = contents.of(item, index, renderItem);
    rows.push(
      <div
        key={itemKey(item)}
        data-index={index}
        ref={watchRow}
        className="absolute top-0 left-0 w-full"
        style={{ transform: `translateY(${String(viewport.layout.start(index))}px)` }}
      >
        {rowContent}
      </div>,
    );
  }

  return (
    <div ref={scroller} onScroll={scrolled} className={`overflow-y-auto ${className ?? ''}`}>
      <div ref={sizer} className="relative w-full" style={{ height: viewport.layout.total() }}>
        {loadingOlder && (
          // Over the top padding, out of the rows' layout, so it moves nothing when it comes and goes.
          <div role="status" className="absolute top-0 left-0 w-full text-center text-xs leading-4 text-gray-500">
            Loading older messages…
          </div>
        )}
        {rows}
      </div>
    </div>
  );
}

/**
 * Each row's content as last rendered: drawing the list again to place its rows, once they are
 * measured or as it scrolls, hands React the same elements, so the rows are left alone. A new
 * `renderItem` renders them afresh.
 */
class RowContents<T> {
  #renderItem: ((item: T, index: number) => ReactNode) | null = null;
  #contents = new WeakMap<object, { readonly index: number; readonly content: ReactNode }>();

  of(item: T, index: number, renderItem: (item: T, index: number) => ReactNode): ReactNode {
    if (typeof item !== 'object' || item === null) return renderItem(item, index);
    if (renderItem !== this.#renderItem) {
      this.#renderItem = renderItem;
      this.#contents = new WeakMap();
    }
    const known = this.#contents.get(item);
    if (known?.index === index) return known.content;
    const content = renderItem(item, index);
    this.#contents.set(item, { index, content });
    return content;
  }
}

/** A drawn row and the index it carries; null for anything else in the list (the status line). */
function rowOf(element: Element): { readonly row: HTMLElement; readonly index: number } | null {
  if (!(element instanceof HTMLElement) || element.dataset.index === undefined) return null;
  return { row: element, index: Number(element.dataset.index) };
}
