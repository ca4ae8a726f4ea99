import { expect, test } from 'vitest';
import { findInviteCode, inviteCode, inviteLink } from './inviteLinks';

const base = 'https://velto.example';

test.each([
  ['0123456789abcdef-36-characters-long-id', '01234567'],
  ['abcde', 'abcde'],
  ['', ''],
  ['😀😀😀😀😀😀😀😀😀', '😀😀😀😀😀😀😀😀'],
])('the code of guild %j is %j', (guildId, code) => {
  expect(inviteCode(guildId)).toBe(code);
});

test('a link is the base, "/invite/" and the code', () => {
  expect(inviteLink('abc12345', base)).toBe('https://velto.example/invite/abc12345');
});

test.each([
  ['join https://velto.example/invite/abc12345', 'abc12345'],
  ['see https://velto.example/invite/abc12345.', 'abc12345'],
  ['https://velto.example/invite/Ab3 and more', 'Ab3'],
  ['https://velto.example/invite/abcdef0123456789xyz', 'abcdef0123456789xyz'],
  ['https://velto.example/invite/first then https://velto.example/invite/second', 'first'],
  ['https://velto.example/invite/ then https://velto.example/invite/later', 'later'],
  ['https://velto.example/invite/-x https://velto.example/invite/', null],
  ['https://velto.example/invite/ab-cd', 'ab'],
  ['https://velto.example/invite/abcé', 'abc'],
  ['HTTPS://VELTO.EXAMPLE/invite/abc12345', null],
  ['https://velto.example/Invite/abc12345', null],
  ['https://other.example/invite/abc12345', null],
  ['https://velto.example.org/invite/abc12345', null],
  ['https://velto.example/invites/abc12345', null],
  ['no link here', null],
])('%j holds the code %j', (content, code) => {
  expect(findInviteCode(content, base)).toBe(code);
});

test('the base is matched literally, never as a pattern', () => {
  const oddBase = 'https://a.b(c)+';
  expect(findInviteCode('https://a.b(c)+/invite/x1', oddBase)).toBe('x1');
  expect(findInviteCode('https://aXb(c)+/invite/x1', oddBase)).toBeNull();
});
