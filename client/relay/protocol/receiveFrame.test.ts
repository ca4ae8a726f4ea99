import fc from 'fast-check';
import { describe, expect, test } from 'vitest';
import { type RelayMessageType, relayMessageTypes, typeIn } from './messages';
import { receiveFrame } from './receiveFrame';
import { memberUserId } from './records';
import { type MessageCase, type RequiredMembers, messageVectors } from '../../testing/testVectors';

const vectors = messageVectors();
const everyType = relayMessageTypes;

const typeOf = (messageCase: MessageCase) => (JSON.parse(messageCase.text) as { type: RelayMessageType }).type;
const goodCases = vectors.cases.filter(({ outcome }) => outcome === 'message');
const typedCases = vectors.cases.filter(({ outcome }) => outcome === 'message' || outcome === 'invalid');

describe('receiveFrame with the shared vectors', () => {
  test.each(vectors.cases)('$name: $outcome', (vector) => {
    const outcome = receiveFrame(vector.text, everyType);
    expect(outcome.kind).toBe(vector.outcome);
    if (outcome.kind === 'message') expect(outcome.message).toStrictEqual(vector.decoded ?? vector.frame);
  });

  test('the vectors cover every kind of relay message, each with a good frame', () => {
    expect(Object.keys(vectors.messages).sort()).toEqual([...everyType].sort());
    expect(everyType.filter((type) => !goodCases.some((vector) => typeOf(vector) === type))).toEqual([]);
  });

  test('a listener handed some types decodes those and ignores the others', () => {
    const handled = ['FRIEND_ADDED', 'ERROR'] as const;
    for (const vector of typedCases) {
      const expected = typeIn(handled, { type: typeOf(vector) }) ? vector.outcome : 'ignored';
      expect([vector.name, receiveFrame(vector.text, handled).kind]).toEqual([vector.name, expected]);
    }
  });

  test('a member is named by user_id first, else by userId', () => {
    const outcome = receiveFrame(
      '{"type":"GUILD_MEMBERS","members":[{"user_id":1,"userId":"u-1","username":"a"},{"userId":"u-2","username":"b"}]}',
      ['GUILD_MEMBERS'],
    );
    expect(outcome.kind === 'message' ? outcome.message.members.map(memberUserId) : outcome).toEqual([1, 'u-2']);
  });

  test.each([
    ['GUILDS_LIST guild without name', 'GUILDS_LIST: "guilds[1].name" is missing'],
    ['GUILDS_LIST role hoisted 2', 'GUILDS_LIST: "guilds[0].roles[0].hoist" should be a boolean, 0 or 1, not a number'],
    ['NEW_MSG with a timestamp beyond the number range', 'NEW_MSG: "timestamp" should be a number, not a number out of range'],
    ['GUILD_MEMBERS member without user_id and userId', 'GUILD_MEMBERS: "members[0]": "user_id" and "userId" are both missing'],
  ])('an invalid frame says why: %s', (name, reason) => {
    const vector = vectors.cases.find((candidate) => candidate.name === name);
    expect(receiveFrame(vector?.text, everyType)).toEqual({ kind: 'invalid', reason });
  });
});

// Wrong values for each kind of required member; absence is tried separately.
const wrongValues: Readonly<Record<string, readonly unknown[]>> = {
  id: [null, true, {}, []],
  string: [null, 7, true, []],
  name: [null, '', 7, true],
  number: [null, '7', true, {}],
  array: [null, {}, 'x', 7],
};
const wrongRecordValues: readonly unknown[] = [null, [], 'x', 7];

type Path = readonly (string | number)[];
interface Site {
  readonly path: Path;
  readonly kind: string;
  /** List elements may be replaced but not removed: a shorter list is still a list. */
  readonly removable: boolean;
  /** Where the rule comes from, such as "Guild.channels[]". */
  readonly rule: string;
}

type JsonContainer = Record<string | number, unknown>;
const isContainer = (value: unknown): value is JsonContainer => typeof value === 'object' && value !== null;

/** Every place in `value` where `members` asks for a member of some kind, records followed inside. */
function requiredSites(value: unknown, members: RequiredMembers, path: Path, context: string): Site[] {
  if (!isContainer(value)) return [];
  return Object.entries(members).flatMap(([member, kind]) => {
    const record = vectors.records[kind];
    const inside = (element: unknown, at: Path) => (record ? requiredSites(element, record, at, kind) : []);
    const rule = `${context}.${member}`;
    if (!member.endsWith('[]')) {
      const at = [...path, member];
      return [{ path: at, kind, removable: true, rule }, ...inside(value[member], at)];
    }
    const list = value[member.slice(0, -2)];
    if (!Array.isArray(list)) return [];
    return list.flatMap((element: unknown, index) => {
      const at = [...path, member.slice(0, -2), index];
      return [{ path: at, kind, removable: false, rule }, ...inside(element, at)];
    });
  });
}

/** A copy of `frame` with the value at `path` replaced, or removed when `replacement` is absent. */
function mutated(frame: unknown, path: Path, replacement?: { readonly value: unknown }): string {
  const copy = JSON.parse(JSON.stringify(frame)) as unknown;
  const parent = path.slice(0, -1).reduce<unknown>((node, key) => (isContainer(node) ? node[key] : undefined), copy);
  const last = path.at(-1);
  if (!isContainer(parent) || last === undefined) throw new Error(`No member at ${path.join('.')}`);
  // Defined rather than assigned, so that a member named "__proto__" stays a plain member.
  if (replacement) Object.defineProperty(parent, last, { value: replacement.value, enumerable: true });
  else Reflect.deleteProperty(parent, last);
  return JSON.stringify(copy);
}

describe('a good frame with one required member spoilt', () => {
  const sitesByCase = goodCases.map((vector) => ({
    vector,
    sites: requiredSites(vector.frame, vectors.messages[typeOf(vector)] ?? {}, [], typeOf(vector)),
  }));

  test('is invalid, whichever member it is and however it is spoilt', () => {
    for (const { vector, sites } of sitesByCase) {
      for (const { path, kind, removable } of sites) {
        const values = vectors.records[kind] ? wrongRecordValues : (wrongValues[kind] ?? []);
        const spoilt = [...values.map((value) => mutated(vector.frame, path, { value }))];
        if (removable) spoilt.push(mutated(vector.frame, path));
        for (const text of spoilt) {
          expect([vector.name, text, receiveFrame(text, everyType).kind]).toEqual([vector.name, text, 'invalid']);
        }
      }
    }
  });

  test('the good vectors reach every rule of the required-member tables', () => {
    const reached = new Set(sitesByCase.flatMap(({ sites }) => sites.map(({ rule }) => rule)));
    const rules = Object.entries({ ...vectors.messages, ...vectors.records }).flatMap(([context, members]) =>
      Object.keys(members).map((member) => `${context}.${member}`),
    );
    expect(rules.filter((rule) => !reached.has(rule))).toEqual([]);
  });
});

describe('receiveFrame on hostile input', () => {
  const nested = (depth: number, inner: string) => '['.repeat(depth) + inner + ']'.repeat(depth);
  const huge = 'x'.repeat(5_000_000);

  test.each([
    ['binary data', 'unparsable', new ArrayBuffer(8)],
    ['no data at all', 'unparsable', undefined],
    ['arrays nested a million deep', 'ignored', nested(1_000_000, '')],
    ['unclosed arrays a million deep', 'unparsable', '['.repeat(1_000_000)],
    ['deep nesting where a guild is due', 'invalid', `{"type":"GUILDS_LIST","guilds":${nested(100_000, '')}}`],
    ['deep nesting in a member nobody reads', 'message', `{"type":"FRIENDS_LIST","friends":[],"outgoing":${nested(100_000, '7')}}`],
    ['a huge text where a name is due', 'invalid', `{"type":"FRIEND_REQUEST_RECEIVED","id":1,"sender":{"x":"${huge}"}}`],
    ['a huge message text', 'message', `{"type":"ERROR","message":"${huge}"}`],
    ['digits beyond the number range as an id', 'invalid', `{"type":"ROLE_DELETED","guildId":"g","roleId":1${'0'.repeat(400)}}`],
  ])('%s: %s', (_, kind, data) => {
    const outcome = receiveFrame(data, everyType);
    expect(outcome.kind).toBe(kind);
    if (outcome.kind === 'invalid' || outcome.kind === 'unparsable') expect(outcome.reason.length).toBeLessThan(300);
  });

  test('any text or JSON value yields an outcome, never an exception', () => {
    const anyText = fc.oneof(fc.string({ unit: 'binary' }), fc.json({ stringUnit: 'binary' }));
    const typedObject = fc
      .tuple(fc.constantFrom(...everyType), fc.dictionary(fc.string(), fc.jsonValue()))
      .map(([type, members]) => JSON.stringify({ ...members, type }));
    fc.assert(
      fc.property(fc.oneof(anyText, typedObject), (text) => {
        expect(['message', 'ignored', 'invalid', 'unparsable']).toContain(receiveFrame(text, everyType).kind);
      }),
    );
  });

  test('a good frame with any member replaced keeps its type, and what is kept decodes to itself', () => {
    // Each number in `steps` picks a member one level further down, until it meets a plain value.
    const randomPath = (frame: unknown, steps: readonly number[]): Path => {
      const path: (string | number)[] = [];
      let node = frame;
      for (const step of steps) {
        if (!isContainer(node)) break;
        const keys = Object.keys(node);
        const key = keys[step % Math.max(keys.length, 1)];
        if (key === undefined) break;
        path.push(key);
        node = node[key];
      }
      return path;
    };
    fc.assert(
      fc.property(
        fc.constantFrom(...goodCases),
        fc.array(fc.nat(), { minLength: 1, maxLength: 6 }),
        fc.option(fc.jsonValue(), { nil: undefined }),
        (vector, steps, value) => {
          const path = randomPath(vector.frame, steps);
          if (path.length === 0 || path[0] === 'type') return;
          const outcome = receiveFrame(mutated(vector.frame, path, value === undefined ? undefined : { value }), everyType);
          expect(['message', 'invalid']).toContain(outcome.kind);
          if (outcome.kind !== 'message') return;
          expect(outcome.message.type).toBe(typeOf(vector));
          expect(receiveFrame(JSON.stringify(outcome.message), everyType)).toStrictEqual(outcome);
        },
      ),
    );
  });
});
