import { describe, expect, test } from 'vitest';
import { memoryKeyValueStore } from '../../testing/testStores';
import { type PinnedKey, loadPinnedKeys, parsePinnedKeys, serialisePinnedKeys, storePin } from './pinnedKeys';

const BOB: PinnedKey = { key: 'Ym9i', verified: false };
const CAROL: PinnedKey = { key: 'Y2Fyb2w=', verified: true };

describe('reading stored pins', () => {
  test.each([
    ['nothing stored', null, []],
    ['not JSON', '{"bob":', []],
    ['a list', '[{"key":"Ym9i","verified":false}]', []],
    ['a bare value', '"Ym9i"', []],
    ['good pins', '{"bob":{"key":"Ym9i","verified":false},"carol":{"key":"Y2Fyb2w=","verified":true}}', [
      ['bob', BOB],
      ['carol', CAROL],
    ]],
    [
      'damaged pins beside a good one',
      '{"a":{"key":"","verified":false},"b":{"key":1,"verified":true},"c":{"key":"eA=="},"d":null,"bob":{"key":"Ym9i","verified":false}}',
      [['bob', BOB]],
    ],
    ['extra members, dropped', '{"bob":{"key":"Ym9i","verified":false,"note":"x"}}', [['bob', BOB]]],
  ])('%s', (_, text, pins) => {
    expect([...parsePinnedKeys(text)]).toEqual(pins);
  });

  test('names that are also object members stay plain entries, and survive a round trip', () => {
    const text = '{"__proto__":{"key":"Ym9i","verified":false},"constructor":{"key":"Y2Fyb2w=","verified":true}}';
    const pins = parsePinnedKeys(text);
    expect([...pins]).toEqual([
      ['__proto__', BOB],
      ['constructor', CAROL],
    ]);
    expect([...parsePinnedKeys(serialisePinnedKeys(pins))]).toEqual([...pins]);
  });
});

test("each account keeps its own pins, and storing one peer's pin keeps what another window stored", () => {
  const store = memoryKeyValueStore();
  storePin(store, 'ann', 'bob', BOB);
  // Another window of ann's, unaware of bob's pin, pins carol.
  storePin(store, 'ann', 'carol', CAROL);
  storePin(store, 'ann', 'bob', { ...BOB, verified: true });
  storePin(store, 'dan', 'bob', CAROL);

  expect([...loadPinnedKeys(store, 'ann')]).toEqual([
    ['bob', { ...BOB, verified: true }],
    ['carol', CAROL],
  ]);
  expect([...loadPinnedKeys(store, 'dan')]).toEqual([['bob', CAROL]]);
  expect([...store.entries.keys()]).toEqual(['pinnedKeys:ann', 'pinnedKeys:dan']);
});
