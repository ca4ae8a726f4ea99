// @vitest-environment happy-dom
import { cleanup, render } from '@testing-library/react';
import { afterEach, expect, test } from 'vitest';
import { LinkedText } from './LinkedText';

afterEach(cleanup);

test('addresses become links that open outside the page, and markup in the text stays text', () => {
  const text = '<b onclick="x()">hi</b> see https://a.example/x.';
  const { container } = render(<LinkedText text={text} />);
  expect(container.textContent).toBe(text);
  expect(container.querySelector('b')).toBeNull();
  const links = container.querySelectorAll('a');
  expect(links).toHaveLength(1);
  expect(links[0]?.getAttribute('href')).toBe('https://a.example/x');
  expect(links[0]?.getAttribute('target')).toBe('_blank');
  expect(links[0]?.getAttribute('rel')).toBe('noopener noreferrer');
});
