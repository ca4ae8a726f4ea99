import { useVirtualizer } from '@tanstack/react-virtual';
import { useCallback, useEffect, useRef, type Key, type ReactNode } from 'react';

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
  paddingTop?: number;
  paddingBottom?: number;
  /** Free space between two rows, in pixels. */
  gap?: number;
  /** A first guess at a row's height; real heights are measured once a row is drawn. */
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

/** Whether `next` is `previous` with rows added in front only. */
function onlyPrepended<T>(previous: readonly T[], next: readonly T[], itemKey: (item: T) => Key): boolean {
  const added = next.length - previous.length;
  const [oldFirst, oldLast, newFirstKept, newLast] = [previous[0], previous.at(-1), next[added], next.at(-1)];
  if (added <= 0 || oldFirst === undefined || oldLast === undefined) return false;
  if (newFirstKept === undefined || newLast === undefined) return false;
  return itemKey(newFirstKept) === itemKey(oldFirst) && itemKey(newLast) === itemKey(oldLast);
}

/**
 * A vertical list that keeps only the rows near the viewport in the document, so a history of
 * thousands of entries opens as fast as a short one. Whenever the list changes it scrolls until
 * its end is in view, unless told not to follow it.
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
  const rowsShown = useRef(false);
  const itemsShown = useRef(items);
  // Stable while the list is, so that a re-render for other reasons does not re-lay out every row.
  const getItemKey = useCallback(
    (index: number) => {
      const item = items[index];
      return item === undefined ? index : itemKey(item);
    },
    [items, itemKey],
  );

  // The virtualizer is a mutable object that re-renders this component itself; nothing here is
  // meant for automatic memoisation.
  // eslint-disable-next-line react-hooks/incompatible-library
  const virtualizer = useVirtualizer({
    count: items.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => estimatedRowHeight,
    getItemKey,
    paddingStart: paddingTop,
    paddingEnd: paddingBottom,
    gap,
    overscan: 8,
    // Keeps the row at the top of the screen in place when rows are added in front of it.
    anchorTo: followEnd ? 'end' : 'start',
  });

  useEffect(() => {
    const prepended = onlyPrepended(itemsShown.current, items, itemKey);
    itemsShown.current = items;
    if (!followEnd || items.length === 0 || prepended) return;
    // The first time rows appear there is nothing the reader is following, and animating past a
    // long history would only make the window crawl: jump there instead.
    virtualizer.scrollToEnd({ behavior: rowsShown.current ? 'smooth' : 'auto' });
    rowsShown.current = true;
    // A caller's new `itemKey` function alone changes no row, and must not scroll.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [items, scrollTrigger, virtualizer, followEnd]);

  const scrolled = () => {
    const box = scroller.current;
    if (onReachTop !== undefined && box !== null && box.scrollTop <= box.clientHeight) onReachTop();
  };

  return (
    <div ref={scroller} onScroll={scrolled} className={`overflow-y-auto ${className ?? ''}`}>
      <div className="relative w-full" style={{ height: virtualizer.getTotalSize() }}>
        {loadingOlder && (
          // Over the top padding, out of the rows' layout, so it moves nothing when it comes and goes.
          <div role="status" className="absolute top-0 left-0 w-full text-center text-xs leading-4 text-gray-500">
            Loading older messages…
          </div>
        )}
        {virtualizer.getVirtualItems().map((row) => {
          const item = items[row.index];
          if (item === undefined) return null;
          return (
            <div
              key={row.key}
              data-index={row.index}
              ref={virtualizer.measureElement}
              className="absolute top-0 left-0 w-full"
              style={{ transform: `translateY(${String(row.start)}px)` }}
            >
              {renderItem(item, row.index)}
            </div>
          );
        })}
      </div>
    </div>
  );
}
