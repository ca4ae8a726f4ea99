import type { Key } from 'react';

/** The vertical spacing of a list: around its rows and between two of them, in pixels. */
export interface Spacing {
  readonly paddingTop: number;
  readonly paddingBottom: number;
  readonly gap: number;
}

/**
 * Where the rows of a long list lie, worked out arithmetically: every row is taken to be `estimate`
 * pixels high until it has been measured, and only the measured rows that differ hold a
 * correction. The corrections sit in a Fenwick tree, so that a row's start is a sum over log n of
 * them: opening a list of any length costs the same, and measuring a row costs log n.
 */
export class RowLayout {
  readonly #estimate: number;
  readonly #spacing: Spacing;
  #count = 0;
  // 1-based Fenwick tree of (measured size − estimate) by row index.
  #corrections = new Float64Array(1);
  // Measured sizes follow their rows by key, wherever a change of the list moves them.
  #sizes = new Map<Key, number>();
  #indexes = new Map<Key, number>();

  constructor(estimate: number, spacing: Spacing) {
    this.#estimate = estimate;
    this.#spacing = spacing;
  }

  get count(): number {
    return this.#count;
  }

  /**
   * Takes a new list of `count` rows. `indexOf` says where a measured row now is, given where it
   * was; a row it does not place has left the list and its size is forgotten.
   */
  relist(count: number, indexOf: (key: Key, previousIndex: number) => number | undefined): void {
    const sizes = this.#sizes;
    const indexes = this.#indexes;
    this.#count = count;
    this.#corrections = new Float64Array(count + 1);
    this.#sizes = new Map();
    this.#indexes = new Map();
    for (const [key, previousIndex] of indexes) {
      const index = indexOf(key, previousIndex);
      const size = sizes.get(key);
      if (index === undefined || size === undefined || index < 0 || index >= count) continue;
      this.measure(index, key, size);
    }
  }

  /** Whether the row `key` has a measured size. */
  isMeasured(key: Key): boolean {
    return this.#sizes.has(key);
  }

  /** Records the size of row `index`, known as `key`; returns how much it moved the rows after it. */
  measure(index: number, key: Key, size: number): number {
    const previous = this.#sizes.get(key) ?? this.#estimate;
    this.#sizes.set(key, size);
    this.#indexes.set(key, index);
    const change = size - previous;
    if (change !== 0) this.#add(index, change);
    return change;
  }

  /** The offset of the top of row `index` from the top of the list. */
  start(index: number): number {
    return this.#spacing.paddingTop + index * (this.#estimate + this.#spacing.gap) + this.#sumBefore(index);
  }

  size(index: number): number {
    return this.#estimate + this.#sumBefore(index + 1) - this.#sumBefore(index);
  }

  /** The height of the whole list, paddings included. */
  total(): number {
    const { paddingTop, paddingBottom } = this.#spacing;
    if (this.#count === 0) return paddingTop + paddingBottom;
    return this.start(this.#count - 1) + this.size(this.#count - 1) + paddingBottom;
  }

  /** The row at `offset` from the top of the list: the last one that starts at or above it (0 when none). */
  indexAt(offset: number): number {
    let low = 0;
    let high = this.#count - 1;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (this.start(middle) <= offset) low = middle;
      else high = middle - 1;
    }
    return Math.max(low, 0);
  }

  #add(index: number, change: number): void {
    const tree = this.#corrections;
    for (let node = index + 1; node < tree.length; node += node & -node) tree[node] = (tree[node] ?? 0) + change;
  }

  // The corrections of rows 0 to index − 1.
  #sumBefore(index: number): number {
    const tree = this.#corrections;
    let sum = 0;
    for (let node = Math.min(index, tree.length - 1); node > 0; node -= node & -node) sum += tree[node] ?? 0;
    return sum;
  }
}
