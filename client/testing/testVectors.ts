// Reads the wire vectors shared with the relay server's tests (protocol/vectors/README.md).
import { readFileSync } from 'node:fs';

interface VectorCase {
  readonly name: string;
  /** The frame exactly as it travels. */
  readonly text: string;
  /** The frame as a JSON value, unless its text is not JSON. */
  readonly frame?: unknown;
}

export interface RequestVectors {
  readonly good: readonly { readonly name: string; readonly request: unknown; readonly json: string }[];
  readonly bad: readonly VectorCase[];
}

export type Outcome = 'message' | 'invalid' | 'ignored' | 'unparsable';

export interface MessageCase extends VectorCase {
  readonly outcome: Outcome;
  /** For a message: what the client keeps of it. */
  readonly decoded?: unknown;
}

/** Required members and their kinds: a kind is id, string, name, number, array or a record's name. */
export type RequiredMembers = Readonly<Record<string, string>>;

export interface MessageVectors {
  readonly records: Readonly<Record<string, RequiredMembers>>;
  readonly messages: Readonly<Record<string, RequiredMembers>>;
  readonly cases: readonly MessageCase[];
}

function read(file: string): Record<string, unknown> {
  const text = readFileSync(new URL(`../../protocol/vectors/${file}`, import.meta.url), 'utf8');
  return JSON.parse(text) as Record<string, unknown>;
}

// A case gives either `frame`, sent as its compact JSON text, or the raw `text`.
function withText<T extends object>(raw: T): T & VectorCase {
  const fields = raw as { name?: unknown; text?: unknown; frame?: unknown };
  if (typeof fields.name !== 'string') throw new Error(`Vector without a name: ${JSON.stringify(raw)}`);
  const hasText = typeof fields.text === 'string';
  if (hasText === 'frame' in fields) throw new Error(`Vector "${fields.name}" needs exactly one of frame and text`);
  return { ...raw, name: fields.name, text: hasText ? String(fields.text) : JSON.stringify(fields.frame) };
}

export function requestVectors(): RequestVectors {
  const file = read('requests.json') as unknown as RequestVectors;
  return { good: file.good, bad: file.bad.map(withText) };
}

export function messageVectors(): MessageVectors {
  const file = read('messages.json') as unknown as MessageVectors;
  return { ...file, cases: file.cases.map(withText) };
}

/** One case of the account key vectors shared with the native libsodium test; every key in Base64. */
export interface AccountKeyCase {
  readonly name: string;
  readonly password: string;
  readonly salt: string;
  readonly opsLimit: number;
  readonly memLimit: number;
  readonly authKey: string;
  readonly wrapKey: string;
  readonly secretKey: string;
  readonly publicKey: string;
  readonly keyNonce: string;
  readonly encryptedPrivateKey: string;
}

export function accountKeyVectors(): readonly AccountKeyCase[] {
  return (read('accountKeys.json') as unknown as { cases: AccountKeyCase[] }).cases;
}
