import { describe, expect, test } from 'vitest';
import { viewTrace } from './viewTrace';

const SCRIPT = 'velto://localhost/assets/index-x.js';

describe('viewTrace', () => {
  // Component stacks as React writes them: native frames for views, bare decorated names for
  // host elements, in each engine's own frame format.
  test.each([
    {
      engine: 'Chromium',
      frames: [`at Boom (${SCRIPT}:1:20)`, 'at div (<anonymous>)', `at Panel (${SCRIPT}:1:90)`, `at CrashBoundary (${SCRIPT}:2:5)`],
    },
    {
      engine: 'WebKit',
      frames: [`Boom@${SCRIPT}:1:20`, 'div@unknown:0:0', `Panel@${SCRIPT}:1:90`, `CrashBoundary@${SCRIPT}:2:5`],
    },
  ])('$engine: names the failing view and those around it, one per line', ({ frames }) => {
    const stack = frames.map((frame) => `\n    ${frame}`).join('');
    expect(viewTrace(stack)).toBe('Boom\nPanel\nCrashBoundary');
  });
});
