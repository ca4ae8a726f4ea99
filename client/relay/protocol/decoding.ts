/** A value that is not what a message needs; raised while decoding and caught where the frame is received. */
export class InvalidField extends Error {}

/**
 * Where a value sits in its message, spelt out only when an error names it: building the text of
 * every path of a history of thousands up front costs more than reading the history itself.
 */
export type Path = () => string;

/** The message itself. */
export const ROOT: Path = () => '';

/** Checks one value found at `path` and returns it typed, or raises InvalidField. */
export type Read<T> = (value: unknown, path: Path) => T;

export type JsonObject = Readonly<Record<string, unknown>>;

/** Identifiers on the wire are opaque numbers or strings, compared for exact equality. */
export type Id = number | string;

export function isJsonObject(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// Names only the kind: a hostile frame's huge strings never reach a log line.
function kindOf(value: unknown): string {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'an array';
  if (value === '') return 'an empty string';
  if (typeof value === 'number' && !Number.isFinite(value)) return 'a number out of range';
  return typeof value === 'object' ? 'an object' : `a ${typeof value}`;
}

/**
 * A read that checks only a value's kind. `accepts` says whether a value passes as it is, so the
 * many values that do are taken without building a path.
 */
export interface KindRead<T> extends Read<T> {
  readonly accepts: (value: unknown) => value is T;
}

export function checked<T>(test: (value: unknown) => value is T, expected: string): KindRead<T> {
  const read: Read<T> = (value, path) => {
    if (value === undefined) throw new InvalidField(`"${path()}" is missing`);
    if (!test(value)) throw new InvalidField(`"${path()}" should be ${expected}, not ${kindOf(value)}`);
    return value;
  };
  return Object.assign(read, { accepts: test });
}

function accepted<T>(read: Read<T> | KindRead<T>, value: unknown): value is T {
  return 'accepts' in read && read.accepts(value);
}

// JSON numbers beyond the double range parse as Infinity; no timestamp, position or id is meant by that.
const isFiniteNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);
const isText = (value: unknown): value is string => typeof value === 'string';

export const text = checked(isText, 'a string');
export const nonEmptyText = checked((value): value is string => isText(value) && value !== '', 'a non-empty string');
export const finiteNumber = checked(isFiniteNumber, 'a number');
export const flag = checked((value): value is boolean => typeof value === 'boolean', 'a boolean');
export const identifier = checked(
  (value): value is Id => isText(value) || isFiniteNumber(value),
  'a number or a string',
);

const isList = (value: unknown): value is readonly unknown[] => Array.isArray(value);
const list = checked(isList, 'an array');

// A path that is never spelt out: an element read with it is read again with its own if it fails.
const UNNAMED: Path = () => '';

/** A list whose elements are read by `read`; a list of values of one kind is itself a kind. */
export function listOf<T>(read: KindRead<T>): KindRead<readonly T[]>;
export function listOf<T>(read: Read<T>): Read<readonly T[]>;
export function listOf<T>(read: Read<T> | KindRead<T>): Read<readonly T[]> {
  const acceptsElement = 'accepts' in read ? read.accepts : undefined;
  const readList: Read<readonly T[]> = (value, path) => {
    const elements = list(value, path);
    // A list whose every element is kept as it arrived is kept itself; else one is built.
    let decoded: T[] | null = null;
    for (let index = 0; index < elements.length; index++) {
      const element = elements[index];
      const elementRead = acceptsElement?.(element) === true ? element : readElement(read, element, path, index);
      if (decoded === null && elementRead !== element) decoded = elements.slice(0, index) as T[];
      decoded?.push(elementRead);
    }
    return decoded ?? (elements as readonly T[]);
  };
  if (acceptsElement === undefined) return readList;
  return Object.assign(readList, {
    accepts: (value: unknown): value is readonly T[] => isList(value) && value.every(acceptsElement),
  });
}

// No path is built for the thousands of elements that pass: one that fails is read again with its
// own, to be named.
function readElement<T>(read: Read<T>, element: unknown, path: Path, index: number): T {
  try {
    return read(element, UNNAMED);
  } catch (failure) {
    if (!(failure instanceof InvalidField)) throw failure;
    return read(element, () => `${path()}[${String(index)}]`);
  }
}

/** The members of one JSON object, read by name; only the object's own members count. */
export class Fields {
  readonly #object: JsonObject;
  readonly #path: Path;

  constructor(object: JsonObject, path: Path) {
    this.#object = object;
    this.#path = path;
  }

  required<T>(name: string, read: Read<T> | KindRead<T>): T {
    const value = this.#member(name);
    return accepted(read, value) ? value : read(value, this.#at(name));
  }

  /** Absent, or null (how many servers write "absent"): undefined. Present: must be of its kind. */
  optional<T>(name: string, read: Read<T> | KindRead<T>): T | undefined {
    const value = this.#member(name);
    if (value === undefined || value === null) return undefined;
    return accepted(read, value) ? value : read(value, this.#at(name));
  }

  /** For a rule that no single member can check, such as "one of these two". */
  invalid(reason: string): InvalidField {
    const path = this.#path();
    return new InvalidField(path === '' ? reason : `"${path}": ${reason}`);
  }

  #member(name: string): unknown {
    return Object.hasOwn(this.#object, name) ? this.#object[name] : undefined;
  }

  #at(name: string): Path {
    return () => {
      const path = this.#path();
      return path === '' ? name : `${path}.${name}`;
    };
  }
}

export function record<T>(decode: (fields: Fields) => T): Read<T> {
  const object = checked(isJsonObject, 'an object');
  return (value, path) => decode(new Fields(object(value, path), path));
}

/** Leaves out the members that are undefined, so an optional field that was absent stays absent. */
export function withoutAbsent<T extends object>(value: T): T {
  // A plain loop: this runs once for every record of every list received.
  const present: Record<string, unknown> = {};
  for (const key in value) {
    if (value[key] !== undefined) present[key] = value[key];
  }
  return present as T;
}
