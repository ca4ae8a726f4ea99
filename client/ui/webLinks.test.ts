import { expect, test } from 'vitest';
import { splitWebLinks } from './webLinks';

const link = (text: string, href = text) => ({ text, href });

test.each([
  ['plain text', [{ text: 'plain text' }]],
  ['https://example.com', [link('https://example.com', 'https://example.com/')]],
  ['see http://a.example/x?y=1#z now', [{ text: 'see ' }, link('http://a.example/x?y=1#z'), { text: ' now' }]],
  ['HTTPS://Example.COM/Path', [link('HTTPS://Example.COM/Path', 'https://example.com/Path')]],
  // Sentence punctuation and unopened brackets stay outside; brackets the address opened stay in.
  ['go to https://a.example/b.', [{ text: 'go to ' }, link('https://a.example/b'), { text: '.' }]],
  ['(https://a.example/b)!', [{ text: '(' }, link('https://a.example/b'), { text: ')!' }]],
  ['https://a.example/wiki/X_(y)', [link('https://a.example/wiki/X_(y)')]],
  ['"https://a.example/q",', [{ text: '"' }, link('https://a.example/q'), { text: '",' }]],
  ['https://a.example/b?.), next', [link('https://a.example/b'), { text: '?.), next' }]],
  ['two https://a.example/1 https://b.example/2', [
    { text: 'two ' }, link('https://a.example/1'), { text: ' ' }, link('https://b.example/2'),
  ]],
  // Markup ends an address and stays text.
  ['<a href="https://a.example/x">y</a>', [
    { text: '<a href="' }, link('https://a.example/x'), { text: '">y</a>' },
  ]],
  // Not web addresses with a host: left as text.
  ['javascript:alert(1) file:///etc/passwd ftp://a.example', [{ text: 'javascript:alert(1) file:///etc/passwd ftp://a.example' }]],
  ['http:// https://', [{ text: 'http:// https://' }]],
  ['xhttps://a.example', [{ text: 'xhttps://a.example' }]],
  // A user name would let the text show one host and open another.
  ['https://bank.example@evil.example/', [{ text: 'https://bank.example@evil.example/' }]],
  ['', []],
])('%j splits into %j', (text, parts) => {
  expect(splitWebLinks(text)).toEqual(parts);
});
