import { describe, expect, test } from 'vitest';
import { decodeFrame } from './frames';

describe('decodeFrame', () => {
  test('a JSON object with a text type arrives as that object', () => {
    expect(decodeFrame('{"type":"NEW_MSG","id":7,"sender":"ann"}')).toEqual({ type: 'NEW_MSG', id: 7, sender: 'ann' });
  });

  test.each([
    ['not JSON', '{"type":'],
    ['a JSON array', '[{"type":"PING"}]'],
    ['JSON null', 'null'],
    ['an object without a type', '{"id":1}'],
    ['a type that is not text', '{"type":3}'],
    ['a binary frame', new ArrayBuffer(4)],
  ])('%s is refused', (_, frame) => {
    expect(() => decodeFrame(frame)).toThrow();
  });
});
