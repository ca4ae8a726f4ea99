// The login screen as Chromium draws it from the built bundle: the theme's colours and sizes
// arrive on the elements, and the narrow-window rules start at 768 px and not a pixel wider.
import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { type Client, ClientFixture } from './clientFixture';
import { settle, stylesOf } from './computedStyles';

const ACCENT_RING = 'rgb(90, 143, 110) 0px 0px 0px 1px';

let fixture: ClientFixture;
let client: Client;
let page: Page;

beforeAll(async () => {
  fixture = await ClientFixture.start();
  client = await (await fixture.newMachine()).openClient();
  page = client.page;
  await page.getByRole('heading', { name: 'Welcome back!' }).waitFor();
});

afterAll(async () => {
  await fixture.stop();
});

const heading = () => page.getByRole('heading', { name: 'Welcome back!' });
const username = () => page.getByLabel('Username');
const submit = () => page.getByRole('button', { name: 'Log In' });
const modeSwitch = () => page.getByRole('button', { name: 'Register' });

describe('at 1024 px', () => {
  beforeAll(async () => {
    await page.setViewportSize({ width: 1024, height: 768 });
    await page.mouse.move(0, 0);
  });

  test.each<{ name: string; element: () => Locator; expected: Record<string, unknown> }>([
    {
      name: 'the screen',
      element: () => heading().locator('xpath=ancestor::div[3]'),
      expected: { 'background-color': 'rgb(10, 10, 11)' },
    },
    {
      name: 'the card',
      element: () => heading().locator('xpath=ancestor::div[2]'),
      expected: { width: '448px', 'background-color': 'rgb(17, 17, 19)', 'border-radius': '8px', padding: '32px' },
    },
    {
      name: 'the heading',
      element: heading,
      expected: { 'font-size': '30px', 'line-height': '36px', 'font-weight': '700', color: 'rgb(255, 255, 255)' },
    },
    {
      name: 'the greeting',
      element: () => page.getByText("We're so excited to see you again!"),
      expected: { 'font-size': '14px', color: 'rgb(153, 161, 175)' },
    },
    {
      name: 'a label',
      element: () => page.getByText('Username', { exact: true }),
      expected: {
        'font-size': '12px',
        'font-weight': '700',
        'text-transform': 'uppercase',
        color: 'rgb(209, 213, 220)',
      },
    },
    {
      name: 'a field',
      element: username,
      expected: {
        color: 'rgb(255, 255, 255)',
        'background-color': 'rgb(10, 10, 11)',
        'border-radius': '4px',
        'font-size': '16px',
        padding: '12px',
        'border-width': '0px',
      },
    },
    {
      name: 'the submit button',
      element: submit,
      expected: {
        color: 'rgb(255, 255, 255)',
        'background-color': 'rgb(90, 143, 110)',
        'font-weight': '500',
        'border-radius': '4px',
        padding: '12px 16px',
      },
    },
    {
      name: 'the mode switch',
      element: modeSwitch,
      expected: { color: 'rgb(0, 168, 252)', 'font-size': '14px', 'text-decoration-line': 'none' },
    },
  ])('$name', async ({ element, expected }) => {
    await settle(element(), expected);
  });

  test('a focused field has the 1 px accent ring and no outline; an unfocused one neither', async () => {
    await username().focus();
    const focused = await stylesOf(username(), ['box-shadow', 'outline-style']);
    expect(focused['box-shadow']).toContain(ACCENT_RING);
    expect(focused['outline-style']).toBe('none');
    const password = await stylesOf(page.getByLabel('Password'), ['box-shadow']);
    expect(password['box-shadow']).not.toContain('rgb(90, 143, 110)');
  });

  test.each([
    { name: 'the submit button darkens', element: submit, expected: { 'background-color': 'rgb(74, 122, 92)' } },
    { name: 'the mode switch is underlined', element: modeSwitch, expected: { 'text-decoration-line': 'underline' } },
  ])('hovered, $name', async ({ element, expected }) => {
    await element().hover();
    await settle(element(), expected);
    await page.mouse.move(0, 0);
  });
});

describe('narrow windows', () => {
  const eachOf = async <T>(elements: Locator, read: (node: Element) => T) =>
    Promise.all((await elements.all()).map((element) => element.evaluate(read)));
  const heights = (elements: Locator) => eachOf(elements, (node) => node.getBoundingClientRect().height);
  const fontSizes = (elements: Locator) => eachOf(elements, (node) => getComputedStyle(node).fontSize);
  const fields = () => page.locator('input, textarea, select');

  beforeAll(async () => {
    // Fields of the kinds the rules cover, sized smaller by a view's own class.
    await page.evaluate(() => {
      for (const tag of ['input', 'textarea', 'select']) {
        const probe = document.createElement(tag);
        probe.className = 'text-xs';
        document.body.append(probe);
      }
    });
  });

  test('at 768 px every button is at least 44 px tall and every field 16 px, whatever its class says', async () => {
    await page.setViewportSize({ width: 768, height: 800 });
    for (const height of await heights(page.getByRole('button'))) expect(height).toBeGreaterThanOrEqual(44);
    expect(await fontSizes(fields())).toEqual(['16px', '16px', '16px', '16px', '16px']);
  });

  test("at 769 px the views' own sizes apply", async () => {
    await page.setViewportSize({ width: 769, height: 800 });
    expect(await heights(modeSwitch())).toEqual([20]);
    expect(await fontSizes(fields())).toEqual(['16px', '16px', '12px', '12px', '12px']);
  });
});
