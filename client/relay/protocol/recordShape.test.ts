import fc from 'fast-check';
import { expect, test } from 'vitest';
import { Fields, InvalidField, ROOT, flag, identifier, isJsonObject, listOf, nonEmptyText, text } from './decoding';
import { shape, shapedRecord } from './recordShape';

// Kinds of every sort: required and optional members, a list, and a lenient flag that drops
// anything but a boolean instead of refusing it.
const lenientFlag = Object.assign((value: unknown) => (typeof value === 'boolean' ? value : undefined), {
  accepts: (value: unknown): value is boolean => typeof value === 'boolean',
});
const example = shape(
  { id: identifier, name: nonEmptyText },
  { note: text, seen: flag, tags: listOf(identifier), unread: lenientFlag },
);
const read = shapedRecord(example);

const memberValue = fc.oneof(
  fc.constantFrom(null, '', 'x', 7, Infinity, true, [], [1, 'b'], [true], {}),
  fc.jsonValue({ maxDepth: 1 }),
);
const memberName = fc.constantFrom('id', 'name', 'note', 'seen', 'tags', 'unread', 'other', '__proto__');
// Mostly good records, some members changed, added or taken out.
const records = fc
  .tuple(
    fc.record(
      {
        id: fc.oneof(fc.integer(), fc.string()),
        name: fc.string({ minLength: 1 }),
        note: fc.string(),
        seen: fc.boolean(),
        tags: fc.array(fc.oneof(fc.integer(), fc.string()), { maxLength: 3 }),
        unread: fc.boolean(),
      },
      { requiredKeys: ['id', 'name'] },
    ),
    fc.dictionary(memberName, memberValue, { maxKeys: 2 }),
    fc.array(memberName, { maxLength: 2 }),
  )
  .map(([good, changes, removed]) => {
    const record: Record<string, unknown> = { ...good, ...changes };
    for (const name of removed) Reflect.deleteProperty(record, name);
    return record;
  });

function outcome(run: () => unknown): unknown {
  try {
    return { read: run() };
  } catch (failure) {
    if (failure instanceof InvalidField) return { invalid: failure.message };
    throw failure;
  }
}

test('a record kept as it arrived is exactly the record that building it gives, and the same object', () => {
  fc.assert(
    fc.property(records, (generated) => {
      // As JSON.parse makes it: "__proto__" an own member like any other.
      const record: unknown = JSON.parse(JSON.stringify(generated));
      if (!isJsonObject(record)) return;
      const built = outcome(() => example.readFrom(new Fields(record, ROOT)));
      expect(outcome(() => read(record, ROOT))).toStrictEqual(built);
      if (example.asIs(record) !== undefined) expect(read(record, ROOT)).toBe(record);
    }),
  );
});

test('records kept as they arrived: only their own members of the shape, each of its kind, none null', () => {
  const cases: [string, unknown, boolean][] = [
    ['required only', { id: 1, name: 'a' }, true],
    ['with optional members', { id: 'r-1', name: 'a', note: '', seen: false, tags: [1, 'b'], unread: true }, true],
    ['a required member missing', { id: 1 }, false],
    ['an optional member null', { id: 1, name: 'a', note: null }, false],
    ['a member of no shape', { id: 1, name: 'a', other: 1 }, false],
    ['a lenient member to drop', { id: 1, name: 'a', unread: 'yes' }, false],
    ['a list with an element of another kind', { id: 1, name: 'a', tags: [true] }, false],
  ];
  for (const [name, record, kept] of cases) {
    if (!isJsonObject(record)) throw new Error(name);
    expect([name, example.asIs(record) === record]).toEqual([name, kept]);
  }
});
