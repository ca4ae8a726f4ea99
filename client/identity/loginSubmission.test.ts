import { beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';
import { showAlert } from '../platform/dialogs';
import { captureConsoleLines } from '../testing/consoleLines';
import { type AuthSubmission, passwordOpener, unwrapStep } from './authSubmission';
import {
  CryptoInputError,
  PrivateKeyUnwrapError,
  derivePublicKey,
  generateKeyPair,
  initCrypto,
  loadKeys,
  unwrapPrivateKey,
  wrapPrivateKey,
} from './crypto';
import { freshKeyStores, memoryKeyValueStore } from '../testing/testStores';
import { submitLoginForm } from './loginSubmission';

vi.mock('../platform/dialogs', () => ({ showAlert: vi.fn() }));

const DECRYPTING = ['Decrypting private key from server...'];

let lines: unknown[][];
let stores: Awaited<ReturnType<typeof freshKeyStores>>;

beforeAll(initCrypto);
beforeEach(async () => {
  vi.mocked(showAlert).mockReset();
  lines = captureConsoleLines();
  stores = await freshKeyStores();
  lines.length = 0;
});

/** The entries the stores are written, in order. */
function recordWrites(): string[] {
  const writes: string[] = [];
  const { plain, secrets } = stores;
  const [setPlain, setSecret] = [plain.set.bind(plain), secrets.set.bind(secrets)];
  vi.spyOn(plain, 'set').mockImplementation((name, value) => {
    writes.push(name);
    setPlain(name, value);
  });
  vi.spyOn(secrets, 'set').mockImplementation((name, value) => {
    writes.push(name);
    setSecret(name, value);
  });
  return writes;
}

type Login = Extract<AuthSubmission, { isRegister: false }>;
type Registration = Extract<AuthSubmission, { isRegister: true }>;

function login(username: string, password: string): Login {
  const submission = submitLoginForm({ username, password, isRegister: false }, stores);
  if (submission.isRegister) throw new Error('a login handed over a registration');
  return submission;
}

/** The recovery a login through the base protocol runs on the relay's reply, told as the form tells it. */
function passwordRecovery(submission: Login) {
  const unwrap = unwrapStep(passwordOpener(submission.username, submission.password), submission.report);
  return (encryptedPrivateKey: string | undefined, keyNonce: string | undefined) =>
    unwrap({ encryptedPrivateKey, keyNonce });
}

test('registering writes the name as typed, then a new key pair whose wrapped copy opens with the password', () => {
  stores.plain.set('publicKey', 'key of an earlier account');
  stores.secrets.set('secretKey', 'its secret');
  const writes = recordWrites();

  const submission = submitLoginForm({ username: ' ada ', password: '  ', isRegister: true }, stores);

  expect(writes).toEqual(['username', 'publicKey', 'secretKey']);
  expect(stores.plain.get('username')).toBe(' ada ');
  expect(submission).toMatchObject({ isRegister: true, username: ' ada ', password: '  ' });
  const { publicKey, encryptedKey, keyNonce } = submission as Registration;
  const stored = loadKeys(stores);
  expect(stored.publicKey).toBe(publicKey);
  expect(derivePublicKey(stored.secretKey ?? '')).toBe(publicKey);
  // Another client recovers it from the relay with the password, salted with the name as typed.
  expect(unwrapPrivateKey(encryptedKey, keyNonce, '  ', ' ada ')).toBe(stored.secretKey);
  expect(lines.flat().join(' ')).toMatch(/generated and stored.*encrypted for backup/i);
  expect(showAlert).not.toHaveBeenCalled();
});

describe('logging in', () => {
  const own = { username: ' ada ', password: 'pw 🔑' };
  let wrapped: { encryptedKey: string; nonce: string };
  let secretKey: string;
  beforeAll(() => {
    ({ secretKey } = generateKeyPair());
    wrapped = wrapPrivateKey(secretKey, own.password, memoryKeyValueStore({ username: own.username }));
  });

  test('writes only the name and hands over the credentials as typed', () => {
    const writes = recordWrites();
    const submission = login(own.username, own.password);
    expect(writes).toEqual(['username']);
    expect(stores.plain.get('username')).toBe(' ada ');
    expect(submission).toMatchObject({ isRegister: false, ...own });
    expect(lines).toEqual([]);
  });

  test.each([
    { name: 'no wrapped key', reply: () => [undefined, wrapped.nonce], opens: false },
    { name: 'an empty wrapped key', reply: () => ['', wrapped.nonce], opens: false },
    { name: 'no nonce', reply: () => [wrapped.encryptedKey, undefined], opens: false },
    { name: 'an empty nonce', reply: () => [wrapped.encryptedKey, ''], opens: false },
    { name: 'the key wrapped with this password', reply: () => [wrapped.encryptedKey, wrapped.nonce], opens: true },
  ] as const)('a reply with $name', ({ reply, opens }) => {
    const unwrap = passwordRecovery(login(own.username, own.password));
    const [encryptedKey, nonce] = reply();
    expect(unwrap(encryptedKey, nonce)).toBe(opens ? secretKey : null);
    // Nothing to open: no attempt, so no console line and nothing for the user to see.
    expect(lines).toEqual(opens ? [DECRYPTING] : []);
    expect(showAlert).not.toHaveBeenCalled();
  });

  test.each([
    { name: 'another password', password: 'pw', damage: false, error: PrivateKeyUnwrapError },
    { name: 'damaged Base64', password: own.password, damage: true, error: CryptoInputError },
  ])('a wrapped key that does not open ($name): logged, the alert, nothing recovered', (row) => {
    const unwrap = passwordRecovery(login(own.username, row.password));
    expect(unwrap(row.damage ? '%%%' : wrapped.encryptedKey, wrapped.nonce)).toBeNull();
    expect(lines).toEqual([DECRYPTING, [expect.any(String), expect.any(row.error)]]);
    expect(showAlert).toHaveBeenCalledExactlyOnceWith('Failed to decrypt your keys. Did you change your password?');
  });

  test('the name typed salts the recovery, not one written afterwards', () => {
    const unwrap = passwordRecovery(login(own.username, own.password));
    stores.plain.set('username', 'someone else');
    expect(unwrap(wrapped.encryptedKey, wrapped.nonce)).toBe(secretKey);
  });
});
