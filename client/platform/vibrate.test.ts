import { afterEach, expect, test, vi } from 'vitest';
import { vibrate } from './vibrate';

afterEach(() => {
  vi.unstubAllGlobals();
});

test('buzzes where the device can, and is silent where the method is missing (WebKitGTK)', () => {
  const buzz = vi.fn(() => true);
  vi.stubGlobal('navigator', { vibrate: buzz });
  vibrate(50);
  expect(buzz).toHaveBeenCalledExactlyOnceWith(50);

  vi.stubGlobal('navigator', {});
  expect(() => {
    vibrate(50);
  }).not.toThrow();
});
