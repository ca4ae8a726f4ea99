import { expect, test } from 'vitest';
import { bubbleTime } from './bubbleTime';

// Built from local fields, so the table holds whatever the machine's time zone.
const fivepast9 = new Date(2024, 0, 31, 9, 5, 59).getTime() / 1000;
const evening = new Date(2024, 6, 1, 21, 30).getTime() / 1000;

test.each([
  ['en-GB', fivepast9, '09:05'],
  ['en-GB', evening, '21:30'],
  ['en-US', fivepast9, '09:05 AM'],
  ['en-US', evening, '09:30 PM'],
  ['ar-EG', fivepast9, '٠٩:٠٥ ص'],
])('%s writes %i as %s', (locale, timestamp, shown) => {
  expect(bubbleTime(timestamp, locale)).toBe(shown);
});
