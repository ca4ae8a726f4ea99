import { describe, expect, test } from 'vitest';
import { safeImageUrl } from './safeImageUrl';

describe('safeImageUrl', () => {
  test.each([
    ['https://cdn.example/banner.png', 'https://cdn.example/banner.png'],
    ['http://cdn.example/a.png?size=2&w=(3)', 'http://cdn.example/a.png?size=2&w=(3)'],
    ['  HTTPS://CDN.Example/A B.png  ', 'https://cdn.example/A%20B.png'],
    // Attempts to leave a quoted CSS string or an attribute come back as plain URL characters.
    ['https://x/a"); background:red', 'https://x/a%22);%20background:red'],
    ['https://x/?q="\n}body{x:y', 'https://x/?q=%22}body{x:y'],
    ["https://x/it's/?a\\", 'https://x/it%27s/?a%5C'],
    ['https://x/a\\b', 'https://x/a/b'],
    ['https://x/#"<img src=y>', 'https://x/#%22%3Cimg%20src=y%3E'],
  ])('%j loads as %j', (address, href) => {
    expect(safeImageUrl(address)).toBe(href);
  });

  test.each([
    undefined,
    '',
    'javascript:alert(1)',
    ' JavaScript:alert(1)',
    'data:image/svg+xml,<svg onload=alert(1)>',
    'blob:https://x/1',
    'file:///etc/passwd',
    '/banner.png',
    '//cdn.example/banner.png',
    'banner.png',
    'not a url at all',
    'https://',
  ])('%j loads nothing', (address) => {
    expect(safeImageUrl(address)).toBeUndefined();
  });
});
