import { describe, expect, test } from 'vitest';
import { channelRowOffset, swipeAxis, swipeOpensChannel } from './channelSwipe';

describe('channel row swipe', () => {
  test.each([
    // pointer dx, row offset, opens
    [0, 0, false],
    [30, 15, false],
    [80, 40, false],
    [80.5, 40.25, true],
    [81, 40.5, true],
    [-1, 0, false],
    [-400, 0, false],
    [5000, 2500, true],
  ])('pointer at %f px: row at %f px, opens %s', (dx, offset, opens) => {
    expect(channelRowOffset(dx)).toBe(offset);
    expect(swipeOpensChannel(dx)).toBe(opens);
  });

  test.each([
    // dx, dy, axis
    [0, 0, null],
    [7, -7, null],
    [8, 3, 'x'],
    [-12, 11, 'x'],
    [3, 8, 'y'],
    [10, -10, 'y'],
    [40, 200, 'y'],
  ])('moved (%f, %f): %s', (dx, dy, axis) => {
    expect(swipeAxis(dx, dy)).toBe(axis);
  });
});
