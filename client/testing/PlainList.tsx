import type { Key, ReactNode } from 'react';

interface ListProps<T> {
  readonly items: readonly T[];
  readonly itemKey: (item: T) => Key;
  readonly renderItem: (item: T, index: number) => ReactNode;
}

/**
 * Stands in for the virtual list in view tests: without layout the real one draws no rows, and
 * which rows it draws near the viewport is its own test's concern.
 */
export function PlainList<T>({ items, itemKey, renderItem }: ListProps<T>) {
  return (
    <ol>
      {items.map((item, index) => (
        <li key={itemKey(item)} data-testid="row">
          {renderItem(item, index)}
        </li>
      ))}
    </ol>
  );
}
