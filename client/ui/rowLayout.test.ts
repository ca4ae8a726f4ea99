import fc from 'fast-check';
import { describe, expect, test } from 'vitest';
import { RowLayout } from './rowLayout';

const ESTIMATE = 50;
const SPACING = { paddingTop: 10, paddingBottom: 20, gap: 5 };

/** Starts and total of rows with these sizes, added up one by one. */
function naive(sizes: readonly number[]) {
  const starts: number[] = [];
  let offset = SPACING.paddingTop;
  for (const size of sizes) {
    starts.push(offset);
    offset += size + SPACING.gap;
  }
  const total = sizes.length === 0 ? SPACING.paddingTop + SPACING.paddingBottom : offset - SPACING.gap + SPACING.paddingBottom;
  return { starts, total };
}

const measurements = fc
  .integer({ min: 1, max: 120 })
  .chain((count) =>
    fc.tuple(
      fc.constant(count),
      fc.array(fc.tuple(fc.nat(count - 1), fc.integer({ min: 0, max: 300 })), { maxLength: 40 }),
    ),
  );

describe('RowLayout', () => {
  test('rows lie where their sizes, measured or guessed, put them, and every offset finds its row', () => {
    fc.assert(
      fc.property(measurements, ([count, measured]) => {
        const layout = new RowLayout(ESTIMATE, SPACING);
        layout.relist(count, () => undefined);
        const sizes = Array.from({ length: count }, () => ESTIMATE);
        for (const [index, size] of measured) {
          layout.measure(index, `row ${String(index)}`, size);
          sizes[index] = size;
        }
        const { starts, total } = naive(sizes);
        expect(starts.map((_, index) => layout.start(index))).toEqual(starts);
        expect(sizes.map((_, index) => layout.size(index))).toEqual(sizes);
        expect(layout.total()).toBe(total);
        for (let offset = 0; offset < total; offset += 7) {
          const index = layout.indexAt(offset);
          const next = starts[index + 1] ?? Infinity;
          expect([offset, (starts[index] ?? 0) <= offset || index === 0, offset < next]).toEqual([offset, true, true]);
        }
      }),
    );
  });

  test('a new list keeps the sizes of the rows it places and forgets the others', () => {
    const layout = new RowLayout(ESTIMATE, SPACING);
    layout.relist(3, () => undefined);
    layout.measure(0, 'a', 80);
    layout.measure(2, 'c', 20);
    // Two rows in front of "a"; "c" is gone.
    layout.relist(4, (key, index) => (key === 'a' ? index + 2 : undefined));

    expect([0, 1, 2, 3].map((index) => layout.size(index))).toEqual([ESTIMATE, ESTIMATE, 80, ESTIMATE]);
    expect([layout.isMeasured('a'), layout.isMeasured('c')]).toEqual([true, false]);
    expect(layout.total()).toBe(naive([ESTIMATE, ESTIMATE, 80, ESTIMATE]).total);
  });
});
