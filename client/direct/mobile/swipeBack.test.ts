import { expect, test } from 'vitest';
import { isSwipeBack } from './swipeBack';

test.each([
  // offset (px), velocity (px/s), goes back
  [0, 0, false],
  [100, 0, false],
  [100.5, 0, true],
  [250, -800, true],
  [99, 0.5, false],
  [99, 0.6, true],
  [10, 400, true],
  [-300, 0, false],
  [-300, -2000, false],
  [-40, 1, true],
])('released at %f px moving %f px/s: back %s', (offset, velocity, back) => {
  expect(isSwipeBack(offset, velocity)).toBe(back);
});
