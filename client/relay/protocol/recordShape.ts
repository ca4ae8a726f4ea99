import { Fields, type JsonObject, type KindRead, type Read, checked, isJsonObject } from './decoding';

type Kinds = Readonly<Record<string, KindRead<unknown>>>;
type KindOf<R> = R extends KindRead<infer V> ? V : never;

/** The record a shape reads: its required members, and its optional ones where present. */
export type Shaped<R extends Kinds, O extends Kinds> = { readonly [K in keyof R]: KindOf<R[K]> } & {
  readonly [K in keyof O]?: KindOf<O[K]>;
};

/**
 * The members a record may have, each checked by its kind, some required. A record of a long list
 * (a history, a member list) is usually already what reading it gives: only members of its shape,
 * each its own and of its kind as it stands (none null), the required ones all there, as a relay
 * writes them. Such a record is kept as it arrived and nothing is built for it; checking it
 * allocates nothing, where building thousands of records left the collector copying the whole
 * parsed list over and over. Any other record is built afresh, without null or unknown members,
 * or named as invalid.
 */
export interface RecordShape<T> {
  /** `record` itself when it already is what reading it gives, else undefined. */
  readonly asIs: (record: JsonObject) => T | undefined;
  /** The shape's members of `fields` in a new record: the required ones checked, the optional ones when present. */
  readonly readFrom: (fields: Fields) => T;
}

export function shape<R extends Kinds, O extends Kinds>(required: R, optional: O): RecordShape<Shaped<R, O>> {
  const rules = new Map<string, { readonly kind: KindRead<unknown>; readonly required: boolean }>();
  for (const [name, kind] of Object.entries(required)) rules.set(name, { kind, required: true });
  for (const [name, kind] of Object.entries(optional)) rules.set(name, { kind, required: false });
  const requiredCount = Object.keys(required).length;
  return {
    asIs(record) {
      let requiredFound = 0;
      for (const name in record) {
        const rule = rules.get(name);
        if (rule === undefined || !Object.hasOwn(record, name) || !rule.kind.accepts(record[name])) return undefined;
        if (rule.required) requiredFound++;
      }
      return requiredFound === requiredCount ? (record as Shaped<R, O>) : undefined;
    },
    readFrom(fields) {
      const built: Record<string, unknown> = {};
      for (const [name, rule] of rules) {
        const value = rule.required ? fields.required(name, rule.kind) : fields.optional(name, rule.kind);
        if (value !== undefined) built[name] = value;
      }
      return built as Shaped<R, O>;
    },
  };
}

/** Reads a record of `recordShape`: kept as it arrived when it holds to it, else built afresh. */
export function shapedRecord<T>(recordShape: RecordShape<T>): Read<T> {
  const object = checked(isJsonObject, 'an object');
  return (value, path) => {
    const record = object(value, path);
    return recordShape.asIs(record) ?? recordShape.readFrom(new Fields(record, path));
  };
}
