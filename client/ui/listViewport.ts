import type { Key } from 'react';
import { RowLayout, type Spacing } from './rowLayout';

/** Rows drawn beyond each edge of the viewport, so that a short scroll never shows a gap. */
const OVERSCAN = 8;

/** The rows to draw, first to last; none when `last` is below `first`. */
export interface RowRange {
  readonly first: number;
  readonly last: number;
}

/** Where the reader is held while rows arrive or change size. */
type Hold =
  | { readonly kind: 'end' }
  /** The row `key`, now at `index`, keeps its top `offset` pixels above the viewport's top. */
  | { readonly kind: 'row'; readonly key: Key; readonly index: number; readonly offset: number };

const END: Hold = { kind: 'end' };

/** How the list moves the next time it has been drawn. */
type PendingScroll = 'jump' | 'glide' | null;

export interface ViewportOptions {
  readonly estimate: number;
  readonly spacing: Spacing;
  readonly followEnd: boolean;
  readonly trigger: unknown;
}

/**
 * The part of a long list that is drawn, and where the reader is held: at the end while following
 * it, or with a row kept in place on screen while rows arrive in front of it or turn out taller
 * than guessed. It knows nothing of the document: its list tells it what was drawn, measured and
 * scrolled, and does the scrolling it asks for.
 */
export class ListViewport<T> {
  readonly layout: RowLayout;
  readonly #followEnd: boolean;
  #items: readonly T[] = [];
  #itemKey: ((item: T) => Key) | null = null;
  #trigger: unknown;
  #rowsShown = false;
  #pending: PendingScroll = null;
  #hold: Hold | null = null;
  // The offset a smooth scroll to the end is heading for, until it arrives or the reader takes over.
  #glideTarget: number | null = null;
  #drawn: RowRange = { first: 0, last: -1 };
  // A measured row moved the rows after it since the list was last drawn.
  #moved = false;
  #top = 0;
  // Until the viewport is measured, the window's height is the best guess at how many rows it shows.
  #height = typeof window === 'undefined' ? 0 : window.innerHeight;

  constructor({ estimate, spacing, followEnd, trigger }: ViewportOptions) {
    this.layout = new RowLayout(estimate, spacing);
    this.#followEnd = followEnd;
    this.#trigger = trigger;
  }

  /**
   * Takes the list as given in a render; the same list again changes nothing. A caller's new
   * `itemKey` function is taken to give the same keys as the one before.
   */
  setItems(items: readonly T[], itemKey: (item: T) => Key): void {
    this.#itemKey = itemKey;
    if (items === this.#items) return;
    const previous = this.#items;
    this.#items = items;
    const placed = placement(previous, items, itemKey);
    this.layout.relist(items.length, placed.indexOf);
    const hold = this.#hold;
    if (hold?.kind === 'row') {
      const index = placed.indexOf(hold.key, hold.index) ?? nearestIndex(items, hold.key, hold.index, itemKey);
      this.#hold = index === undefined ? null : { ...hold, index };
    }
    if (!placed.prepended) this.#followChange();
  }

  /** Takes the caller's scroll trigger; a new value brings the end into view as a new list does. */
  setTrigger(trigger: unknown): void {
    if (Object.is(trigger, this.#trigger)) return;
    this.#trigger = trigger;
    this.#followChange();
  }

  /** The rows to draw now: those in view and a few beyond each edge. */
  range(): RowRange {
    return this.#rowsAround(OVERSCAN);
  }

  /** Whether row `index`, just drawn, still has to be measured. */
  needsMeasuring(index: number): boolean {
    const key = this.#keyAt(index);
    return key !== undefined && !this.layout.isMeasured(key);
  }

  /** Row `index` is drawn `size` pixels high. */
  measured(index: number, size: number): void {
    const key = this.#keyAt(index);
    if (key !== undefined && this.layout.measure(index, key, size) !== 0) this.#moved = true;
  }

  /** The viewport is `height` pixels high. */
  viewportResized(height: number): void {
    this.#height = height;
  }

  /**
   * After a render that drew `drawn`, with the viewport scrolled to `top`: where to scroll now, to
   * follow a change of the list or hold the reader where they are; null to stay.
   */
  scrollAfterDrawing(drawn: RowRange, top: number): ScrollToOptions | null {
    this.#drawn = drawn;
    this.#top = top;
    const pending = this.#pending;
    if (pending !== null) this.#hold = END;
    // Rows measured just now are not in the document's height yet: a smooth scroll would stop
    // short of the end. The next drawing has them.
    if (pending === 'glide' && this.#moved) return null;
    this.#pending = null;
    if (pending === 'glide') {
      const target = this.#maxTop();
      // Already there: no scroll event will say it arrived.
      this.#glideTarget = Math.abs(target - top) < 1 ? null : target;
      return { top: target, behavior: 'smooth' };
    }
    if (this.#glideTarget !== null) return null;
    const held = this.#heldTop();
    return Math.abs(held - top) < 1 ? null : { top: held, behavior: 'auto' };
  }

  /**
   * The viewport now stands at `top`, after a scroll by the list or by the reader, or after rows
   * were measured; says whether the list must be drawn again.
   */
  settled(top: number): boolean {
    this.#top = top;
    const moved = this.#moved;
    this.#moved = false;
    // Rows drawn beyond the edges are kept until the view reaches past them.
    const inView = this.#rowsAround(0);
    return moved || inView.first < this.#drawn.first || inView.last > this.#drawn.last;
  }

  /** A scroll event: the viewport stands at `top`; says whether the list must be drawn again. */
  scrolled(top: number): boolean {
    const before = this.#top;
    const glideTarget = this.#glideTarget;
    if (glideTarget !== null) {
      if (top >= Math.min(glideTarget, this.#maxTop()) - 1) {
        this.#glideTarget = null;
        // Rows measured on the way moved the end from where the glide was aimed: draw, and go there.
        if (Math.abs(this.#heldTop() - top) >= 1) {
          this.settled(top);
          return true;
        }
      } else if (top < before) {
        // Moving away from the end it glides to: the reader took over.
        this.#glideTarget = null;
        this.#hold = this.#rowAt(top);
      }
    } else {
      this.#hold = this.#followEnd && top >= this.#maxTop() - 1 ? END : this.#rowAt(top);
    }
    return this.settled(top);
  }

  #rowsAround(beyond: number): RowRange {
    const top = this.#glideTarget === null ? this.#heldTop() : this.#top;
    const first = Math.max(0, this.layout.indexAt(top) - beyond);
    const last = Math.min(this.layout.count - 1, this.layout.indexAt(top + this.#height) + beyond);
    return { first, last };
  }

  #followChange(): void {
    if (!this.#followEnd || this.#items.length === 0) return;
    // The first time rows appear there is nothing the reader is following, and gliding past a long
    // history would only make the window crawl: jump there instead. A reader at the end stays
    // there, and sees a new row at once; one who scrolled away is brought back smoothly.
    const atEnd = this.#hold?.kind === 'end' && this.#glideTarget === null;
    this.#pending = this.#rowsShown && !atEnd ? 'glide' : 'jump';
    this.#rowsShown = true;
  }

  #keyAt(index: number): Key | undefined {
    const item = this.#items[index];
    return item === undefined || this.#itemKey === null ? undefined : this.#itemKey(item);
  }

  #maxTop(): number {
    return Math.max(0, this.layout.total() - this.#height);
  }

  #heldTop(): number {
    const hold = this.#hold;
    const top = hold === null ? this.#top : hold.kind === 'end' ? Infinity : this.layout.start(hold.index) + hold.offset;
    return Math.min(Math.max(0, top), this.#maxTop());
  }

  // The row that reaches furthest up into the viewport, held where it is.
  #rowAt(top: number): Hold | null {
    const { layout } = this;
    if (layout.count === 0) return null;
    let index = layout.indexAt(top);
    if (layout.start(index) + layout.size(index) <= top && index + 1 < layout.count) index++;
    const key = this.#keyAt(index);
    return key === undefined ? null : { kind: 'row', key, index, offset: top - layout.start(index) };
  }
}

interface Placement {
  readonly prepended: boolean;
  /** Where a measured row of the previous list now is, given where it was; undefined to measure it again. */
  readonly indexOf: (key: Key, previousIndex: number) => number | undefined;
}

/**
 * How `next` places the measured rows of `previous`: shifted by the rows added in front, in place
 * when rows were added at the end only. After any other change a row keeps its size only where it
 * still is; the others are measured again when drawn, which costs nothing for rows never drawn.
 */
function placement<T>(previous: readonly T[], next: readonly T[], itemKey: (item: T) => Key): Placement {
  const added = next.length - previous.length;
  const [oldFirst, oldLast] = [previous[0], previous.at(-1)];
  const sameKey = (a: T | undefined, b: T) => a !== undefined && itemKey(a) === itemKey(b);
  if (added > 0 && oldFirst !== undefined && oldLast !== undefined) {
    if (sameKey(next[added], oldFirst) && sameKey(next.at(-1), oldLast)) {
      return { prepended: true, indexOf: (_key, index) => index + added };
    }
    if (sameKey(next[0], oldFirst) && sameKey(next[previous.length - 1], oldLast)) {
      return { prepended: false, indexOf: (_key, index) => index };
    }
  }
  return { prepended: false, indexOf: (key, index) => (keyAt(next, index, itemKey) === key ? index : undefined) };
}

function keyAt<T>(items: readonly T[], index: number, itemKey: (item: T) => Key): Key | undefined {
  const item = items[index];
  return item === undefined ? undefined : itemKey(item);
}

/** Where the row `key`, last at `index`, is in `items`: the nearest place to where it was. */
function nearestIndex<T>(items: readonly T[], key: Key, index: number, itemKey: (item: T) => Key): number | undefined {
  for (let distance = 0; index - distance >= 0 || index + distance < items.length; distance++) {
    if (keyAt(items, index - distance, itemKey) === key) return index - distance;
    if (keyAt(items, index + distance, itemKey) === key) return index + distance;
  }
  return undefined;
}
