import { vi } from 'vitest';

/** Records every console.log and console.error call, in order, as its argument list. */
export function captureConsoleLines(): unknown[][] {
  const lines: unknown[][] = [];
  const record = (...args: unknown[]) => {
    lines.push(args);
  };
  vi.spyOn(console, 'log').mockImplementation(record);
  vi.spyOn(console, 'error').mockImplementation(record);
  return lines;
}
