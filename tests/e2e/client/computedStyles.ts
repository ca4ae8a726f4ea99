// Reading what Chromium computed for an element, for the suites that check the look of a view.
import type { Locator } from 'playwright-core';
import { expect } from 'vitest';
import { WAIT_MS } from './clientFixture';

/** The named computed style properties of the element. */
export function stylesOf(element: Locator, properties: readonly string[]): Promise<Record<string, string>> {
  return element.evaluate((node, names) => {
    const style = getComputedStyle(node);
    return Object.fromEntries(names.map((name) => [name, style.getPropertyValue(name)]));
  }, properties);
}

/** Waits until the element's computed styles are `expected`; colour changes may be transitions. */
export async function settle(element: Locator, expected: Record<string, unknown>): Promise<void> {
  await expect
    .poll(() => stylesOf(element, Object.keys(expected)), { timeout: WAIT_MS })
    .toEqual(expected);
}
