import { type Fields, checked, finiteNumber } from './decoding';

// The Argon2id settings every side accepts: weaker would not protect the key, costlier would not run.
const OPS_LIMIT = { min: 1, max: 16 } as const;
const MEM_LIMIT = { min: 8 * 1024, max: 1024 * 1024 * 1024 } as const;

const within = (value: number, range: { readonly min: number; readonly max: number }) =>
  Number.isSafeInteger(value) && value >= range.min && value <= range.max;

/** Whether an account's Argon2id passes and memory (in bytes) are in the range every side accepts. */
export function acceptableParams(opsLimit: number, memLimit: number): boolean {
  return within(opsLimit, OPS_LIMIT) && within(memLimit, MEM_LIMIT);
}

// Canonical, padded standard Base64 of exactly 16 bytes: its last letter carries only 2 bits.
const SALT_TEXT = /^[A-Za-z0-9+/]{21}[AQgw]==$/;

const salt = checked(
  (value): value is string => typeof value === 'string' && SALT_TEXT.test(value),
  '16 bytes of Base64',
);

/** The salt and limits of a version-2 account, as "ACCOUNT_PARAMS" carries them. */
export function accountParamsFields(fields: Fields) {
  const params = {
    salt: fields.required('salt', salt),
    opsLimit: fields.required('opsLimit', finiteNumber),
    memLimit: fields.required('memLimit', finiteNumber),
  };
  if (!acceptableParams(params.opsLimit, params.memLimit)) throw fields.invalid('the Argon2id limits are out of range');
  return params;
}
