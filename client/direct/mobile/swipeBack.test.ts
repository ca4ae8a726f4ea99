import { expect, test } from 'vitest';
import { isSwipeBack } from './swipeBack';

test.each([
  // offset (px), velocity (px/s), goes back
  [0, 0, false],
  [100, 0, false],
  [100.5, 0, true],
  [250, 0, true],
  // A slow drag short of the distance stays, however the finger wavers.
  [99, 0.5, false],
  [99, 0.6, false],
  [60, 300, false],
  [10, 400, false],
  [80, 500, false],
  // A flick to the right goes back before the distance.
  [10, 500.5, true],
  [40, 1200, true],
  // Released moving left, or left of the start: never back.
  [250, -800, false],
  [250, -0.1, false],
  [-40, 1, false],
  [-40, 2000, false],
  [-300, 0, false],
  [-300, -2000, false],
  [0, 900, false],
])('released at %f px moving %f px/s: back %s', (offset, velocity, back) => {
  expect(isSwipeBack(offset, velocity)).toBe(back);
});
