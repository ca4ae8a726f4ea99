import { beforeAll, describe, expect, test, vi } from 'vitest';
import type { RelayMessageOf, RelayRequest } from '../relay/protocol';
import { memoryKeyValueStore } from '../testing/testStores';
import type { AuthSubmission, RecoveryReport, UnwrapStep } from './authSubmission';
import {
  type AccountParams,
  type KeyPair,
  deriveAccountKeys,
  freshAccountParams,
  generateKeyPair,
  initCrypto,
  openSecretKey,
  sealSecretKey,
  unwrapPrivateKey,
  wrapPrivateKey,
} from './crypto';
import {
  type Attempt,
  type SignInEffect,
  type SignInInput,
  type SignInReply,
  type SignInState,
  isResuming,
  isSigningIn,
  signedOut,
  stepSignIn,
} from './signInSteps';

const PASSWORD = 'correct horse 🐴';
// The relay's params for the account; small, so that each derivation takes a millisecond.
const ACCOUNT: AccountParams = { salt: 'q3A1w7XssFDZYg69WhrSbQ==', opsLimit: 1, memLimit: 8192 };

let keys: KeyPair;
beforeAll(async () => {
  await initCrypto();
  keys = generateKeyPair();
});

type LoginSuccess = RelayMessageOf<'LOGIN_SUCCESS'>;
const loginSuccess = (fields: Partial<LoginSuccess> = {}): LoginSuccess => ({
  type: 'LOGIN_SUCCESS',
  userId: 7,
  username: 'ada',
  publicKey: keys.publicKey,
  encryptedPrivateKey: 'wrapped',
  keyNonce: 'nonce',
  sessionToken: 'token-1',
  ...fields,
});

const silentReport: RecoveryReport = { opening: () => undefined, failed: () => undefined };

const submissions = {
  login: (): Extract<AuthSubmission, { isRegister: false }> => ({
    isRegister: false,
    username: 'ada',
    password: PASSWORD,
    report: silentReport,
    knownPublicKey: null,
    remember: true,
  }),
  register: (): AuthSubmission => {
    const wrapped = wrapPrivateKey(keys.secretKey, PASSWORD, memoryKeyValueStore({ username: 'ada' }));
    return { isRegister: true, username: 'ada', password: PASSWORD, ...keys, ...wrapped, keyNonce: wrapped.nonce };
  },
};

/** What the relay answers next; "silence" lets the params' wait run out. */
type Answer = 'silence' | SignInReply;

const answers = {
  paramsV2: (): SignInReply => ({ type: 'ACCOUNT_PARAMS', username: 'ada', version: 2, ...ACCOUNT }),
  paramsV1: (): SignInReply => ({ type: 'ACCOUNT_PARAMS', username: 'ada', version: 1 }),
  unknownRequest: (): SignInReply => ({ type: 'ERROR', message: 'Unknown request' }),
  wrongPassword: (): SignInReply => ({ type: 'ERROR', message: 'Invalid username or password' }),
  // The key as a version-2 account keeps it: sealed under the password's derived wrapping key.
  loggedInV2: (): SignInReply =>
    loginSuccess(sealSecretKey(keys.secretKey, keys.publicKey, deriveAccountKeys(PASSWORD, ACCOUNT).wrapKey)),
  // The key as the base protocol keeps it: wrapped under the password salted with the name.
  loggedInV1: (): SignInReply => {
    const wrapped = wrapPrivateKey(keys.secretKey, PASSWORD, memoryKeyValueStore({ username: 'ada' }));
    return loginSuccess({ encryptedPrivateKey: wrapped.encryptedKey, keyNonce: wrapped.nonce });
  },
  registered: (): SignInReply => ({ type: 'REGISTER_SUCCESS' }),
  upgraded: (): SignInReply => ({ type: 'ACCOUNT_UPGRADED' }),
};

/**
 * Runs a submission against the relay's answers, carrying out the effects as the hook does, with
 * derivations at once (fresh params at the smallest cost) and the params' wait run out on "silence".
 */
function drive(submission: AuthSubmission, relay: readonly Answer[], protectedBefore = false) {
  let state: SignInState = signedOut;
  const sent: RelayRequest[] = [];
  const alerts: string[] = [];
  const stored: SignInEffect[] = [];
  const rememberedProtected: string[] = [];
  const rememberedLogins: unknown[] = [];
  let waitingFor = 0;
  const step = (input: SignInInput) => {
    const update = stepSignIn(state, input);
    state = update.state;
    for (const effect of update.effects) {
      if (effect.kind === 'send') sent.push(effect.request);
      if (effect.kind === 'alert') alerts.push(effect.text);
      if (effect.kind === 'storeKeys') stored.push(effect);
      if (effect.kind === 'rememberProtected') rememberedProtected.push(effect.username);
      if (effect.kind === 'rememberLogin') rememberedLogins.push(effect.login);
      if (effect.kind === 'awaitParams') waitingFor = effect.attempt;
      if (effect.kind === 'derive') {
        const params = effect.params ?? { ...freshAccountParams(), opsLimit: 1, memLimit: 8192 };
        step({ kind: 'derived', attempt: effect.attempt, keys: deriveAccountKeys(effect.password, params), params });
      }
    }
  };
  step({ kind: 'submit', submission, protectedBefore });
  for (const answer of relay) {
    step(answer === 'silence' ? { kind: 'paramsOverdue', attempt: waitingFor } : { kind: 'reply', message: answer });
  }
  return { state, sent, alerts, stored, rememberedProtected, rememberedLogins };
}

const typesOf = (requests: readonly RelayRequest[]) => requests.map((request) => request.type);

describe('a sign-in asks how the account signs in, and the answer picks the protocol', () => {
  test.each([
    {
      name: 'version 2: derived keys, no password',
      submission: 'login',
      relay: () => [answers.paramsV2(), answers.loggedInV2()],
      sent: ['GET_ACCOUNT_PARAMS', 'LOGIN_V2'],
      relayReadsKey: false,
      left: null,
      remembered: ['ada'],
    },
    {
      name: 'version 1: the password once, then the upgrade',
      submission: 'login',
      relay: () => [answers.paramsV1(), answers.loggedInV1(), answers.upgraded()],
      sent: ['GET_ACCOUNT_PARAMS', 'LOGIN', 'UPGRADE_ACCOUNT'],
      relayReadsKey: false,
      left: null,
      remembered: ['ada'],
    },
    {
      name: 'version 1, the upgrade not yet confirmed',
      submission: 'login',
      relay: () => [answers.paramsV1(), answers.loggedInV1()],
      sent: ['GET_ACCOUNT_PARAMS', 'LOGIN', 'UPGRADE_ACCOUNT'],
      relayReadsKey: true,
      left: 'upgrading',
      remembered: [],
    },
    {
      name: 'ERROR: the base protocol, without an alert',
      submission: 'login',
      relay: () => [answers.unknownRequest(), answers.loggedInV1()],
      sent: ['GET_ACCOUNT_PARAMS', 'LOGIN'],
      relayReadsKey: true,
      left: null,
      remembered: [],
    },
    {
      name: 'no answer within the wait: the base protocol',
      submission: 'login',
      relay: (): Answer[] => ['silence', answers.loggedInV1()],
      sent: ['GET_ACCOUNT_PARAMS', 'LOGIN'],
      relayReadsKey: true,
      left: null,
      remembered: [],
    },
  ] as const)('login, $name', ({ submission, relay, sent, relayReadsKey, left, remembered }) => {
    const run = drive(submissions[submission](), relay());
    expect(typesOf(run.sent)).toEqual(sent);
    expect(run.alerts).toEqual([]);
    expect(run.rememberedProtected).toEqual(remembered);
    expect(run.rememberedLogins).toEqual([{ username: 'ada', password: PASSWORD }]);
    expect(run.state).toMatchObject({ user: 'ada', relayReadsKey });
    expect(run.state.attempt?.phase ?? null).toBe(left);
    expect(run.stored).toEqual([{ kind: 'storeKeys', publicKey: keys.publicKey, secretKey: keys.secretKey }]);
    // The password travels only in the requests of the base protocol.
    const carrying = run.sent.filter((request) => JSON.stringify(request).includes(PASSWORD.slice(0, 8)));
    expect(typesOf(carrying)).toEqual(sent.filter((type) => type === 'LOGIN' || type === 'UPGRADE_ACCOUNT'));
  });

  test.each([
    { name: 'a relay with derived keys (a free name gets decoy params)', relay: ['paramsV2'], sent: 'REGISTER_V2' },
    { name: 'a name taken by a version-1 account', relay: ['paramsV1'], sent: 'REGISTER_V2' },
    { name: 'ERROR to the question', relay: ['unknownRequest'], sent: 'REGISTER' },
    { name: 'no answer', relay: ['silence'], sent: 'REGISTER' },
  ] as const)('registration, $name: $sent', ({ relay, sent }) => {
    const first: Answer = relay[0] === 'silence' ? 'silence' : answers[relay[0]]();
    const run = drive(submissions.register(), [first, answers.registered()]);
    expect(typesOf(run.sent)).toEqual(['GET_ACCOUNT_PARAMS', sent]);
    expect(run.alerts).toEqual(['Registration successful! Please login.']);
    expect(run.state).toEqual({ ...signedOut, attempts: 1 });
  });

  test('a version-2 registration sends a fresh salt and the key sealed under the password, bound to the public key', () => {
    const [, request] = drive(submissions.register(), [answers.paramsV2()]).sent;
    if (request?.type !== 'REGISTER_V2') throw new Error(`not a REGISTER_V2: ${JSON.stringify(request)}`);
    expect(request).toMatchObject({ username: 'ada', publicKey: keys.publicKey });
    expect(request.salt).not.toBe(ACCOUNT.salt);
    expect(JSON.stringify(request)).not.toContain(PASSWORD.slice(0, 8));
    const derived = deriveAccountKeys(PASSWORD, request);
    expect(request.authKey).toBe(derived.authKey);
    expect(openSecretKey(request, keys.publicKey, derived.wrapKey)).toBe(keys.secretKey);
  });

  test('the base protocol registration sends the password and its wrapped key as before', () => {
    const [, request] = drive(submissions.register(), [answers.unknownRequest()]).sent;
    if (request?.type !== 'REGISTER') throw new Error(`not a REGISTER: ${JSON.stringify(request)}`);
    expect(request).toMatchObject({ username: 'ada', password: PASSWORD, publicKey: keys.publicKey });
    expect(unwrapPrivateKey(request.encryptedPrivateKey ?? '', request.keyNonce ?? '', PASSWORD, 'ada')).toBe(keys.secretKey);
  });

  test('the upgrade proves the password and wraps the same secret key under fresh derived keys', () => {
    const upgrade = drive(submissions.login(), [answers.paramsV1(), answers.loggedInV1()]).sent[2];
    if (upgrade?.type !== 'UPGRADE_ACCOUNT') throw new Error(`not an UPGRADE_ACCOUNT: ${JSON.stringify(upgrade)}`);
    expect(upgrade.password).toBe(PASSWORD);
    const derived = deriveAccountKeys(PASSWORD, upgrade);
    expect(upgrade.authKey).toBe(derived.authKey);
    expect(openSecretKey(upgrade, keys.publicKey, derived.wrapKey)).toBe(keys.secretKey);
  });

  test.each([
    { name: 'version 2', relay: () => [answers.paramsV2(), answers.wrongPassword()], sent: 'LOGIN_V2' },
    { name: 'the base protocol', relay: () => ['silence' as const, answers.wrongPassword()], sent: 'LOGIN' },
  ])('a wrong password over $name: the alert, nobody signed in, nothing in flight', ({ relay, sent }) => {
    const run = drive(submissions.login(), relay());
    expect(typesOf(run.sent)).toEqual(['GET_ACCOUNT_PARAMS', sent]);
    expect(run.alerts).toEqual(['Error: Invalid username or password']);
    expect(run.state).toMatchObject({ user: null, attempt: null });
    // Remembered, it would be tried again at every start.
    expect(run.rememberedLogins).toEqual([]);
  });

  test.each([
    ['answers version 1', (): Answer[] => [answers.paramsV1()]],
    ['answers ERROR', (): Answer[] => [answers.unknownRequest()]],
    ['does not answer', (): Answer[] => ['silence']],
  ])('an account that signed in with derived keys here: a relay that %s never gets its password', (_, relay) => {
    const run = drive(submissions.login(), relay(), true);
    expect(typesOf(run.sent)).toEqual(['GET_ACCOUNT_PARAMS']);
    expect(run.alerts).toEqual([
      'This relay did not offer protected sign-in, which this account uses, so your password was not sent.',
    ]);
    expect(run.state).toMatchObject({ user: null, attempt: null });
  });

  test('an account that signed in with derived keys here signs in with them again', () => {
    const run = drive(submissions.login(), [answers.paramsV2(), answers.loggedInV2()], true);
    expect(typesOf(run.sent)).toEqual(['GET_ACCOUNT_PARAMS', 'LOGIN_V2']);
    expect(run.state.user).toBe('ada');
  });

  test('a version-2 key sealed under another password does not open: nobody signed in', () => {
    const other = sealSecretKey(keys.secretKey, keys.publicKey, deriveAccountKeys('other', ACCOUNT).wrapKey);
    const run = drive(submissions.login(), [answers.paramsV2(), loginSuccess(other)]);
    expect(run.state).toMatchObject({ user: null, attempt: null });
    expect(run.stored).toEqual([]);
    expect(run.rememberedLogins).toEqual([]);
  });

  test('a remembered login that signs in is not remembered again', () => {
    const run = drive({ ...submissions.login(), remember: false }, [answers.paramsV2(), answers.loggedInV2()]);
    expect(run.state.user).toBe('ada');
    expect(run.rememberedLogins).toEqual([]);
  });
});

test.each([
  {
    name: 'a login: the alert, nothing sent, nobody signed in',
    start: () => stepSignIn(signedOut, { kind: 'submit', submission: submissions.login(), protectedBefore: false }).state,
    relay: () => answers.paramsV2(),
    alerts: ['Error: This device could not derive the keys from your password'],
  },
  {
    name: 'an upgrade: quietly signed in as the version-1 account it still is',
    start: () => drive(submissions.login(), [answers.paramsV1()]).state,
    relay: () => answers.loggedInV1(),
    alerts: [],
  },
])('a derivation that fails during $name', ({ start, relay, alerts }) => {
  const waiting = stepSignIn(start(), { kind: 'reply', message: relay() });
  const derive = waiting.effects.find((effect) => effect.kind === 'derive');
  if (derive === undefined) throw new Error('nothing to derive');
  const failed = stepSignIn(waiting.state, { kind: 'derivationFailed', attempt: derive.attempt });
  expect(failed.effects).toEqual(alerts.map((text) => ({ kind: 'alert', text })));
  expect(failed.state).toEqual({ ...waiting.state, attempt: null });
});

describe('what is late or elsewhere changes nothing', () => {
  const probing = (): SignInState =>
    stepSignIn(signedOut, { kind: 'submit', submission: submissions.login(), protectedBefore: false }).state;

  test.each([
    ['the wait of an earlier attempt running out', { kind: 'paramsOverdue', attempt: 0 }],
    ['params for another name', { kind: 'reply', message: { type: 'ACCOUNT_PARAMS', username: 'bob', version: 1 } }],
    ['an upgrade confirmation nobody asked for', { kind: 'reply', message: { type: 'ACCOUNT_UPGRADED' } }],
  ] as const)('%s', (_, input: SignInInput) => {
    const state = probing();
    expect(stepSignIn(state, input)).toEqual({ state, effects: [] });
  });

  test('a lost connection drops the attempt: its late answers find nothing to continue', () => {
    const lost = stepSignIn(probing(), { kind: 'interrupted' }).state;
    expect(lost.attempt).toBeNull();
    expect(stepSignIn(lost, { kind: 'paramsOverdue', attempt: 1 }).effects).toEqual([]);
    expect(stepSignIn(lost, { kind: 'reply', message: answers.paramsV2() }).effects).toEqual([]);
  });

  test('the form is busy from the submission until the sign-in settles, not during the upgrade', () => {
    expect(isSigningIn(signedOut)).toBe(false);
    expect(isSigningIn(probing())).toBe(true);
    const { state } = drive(submissions.login(), [answers.paramsV1(), answers.loggedInV1()]);
    expect(state.attempt?.phase).toBe('upgrading');
    expect(isSigningIn(state)).toBe(false);
  });
});

const waiting = (step: UnwrapStep): SignInState => ({
  ...signedOut,
  attempts: 1,
  attempt: { id: 1, phase: 'loggingIn', unwrap: step, readsKey: false, upgradeWith: null, remember: null } satisfies Attempt,
});
const yields = (key: string | null) => vi.fn<UnwrapStep>(() => key);
const reply = (message: SignInReply) => ({ kind: 'reply', message }) as const;

describe('LOGIN_SUCCESS', () => {
  test.each([
    {
      name: 'no login waiting: signed in, stored keys untouched',
      state: signedOut,
      reply: {},
      user: 'ada',
      effects: [],
    },
    {
      name: 'the wrapped key opens: signed in, the reply key and the opened key stored, the account kept protected',
      state: waiting(yields('opened')),
      reply: {},
      user: 'ada',
      effects: [
        { kind: 'storeKeys', publicKey: 'reply-key', secretKey: 'opened' },
        { kind: 'rememberProtected', username: 'ada' },
      ],
      publicKey: 'reply-key',
    },
    {
      name: 'no wrapped key in the reply: signed in with the keys on this machine',
      state: waiting(yields(null)),
      reply: { encryptedPrivateKey: '' },
      user: 'ada',
      effects: [],
    },
    {
      name: 'a wrapped key that does not open: nobody signed in',
      state: waiting(yields(null)),
      reply: {},
      user: null,
      effects: [],
    },
  ])('$name', ({ state, reply: fields, user, effects, publicKey }) => {
    const update = stepSignIn(state, reply(loginSuccess({ ...fields, ...(publicKey ? { publicKey } : {}) })));
    expect(update.state.user).toBe(user);
    expect(update.state.attempt).toBeNull();
    expect(update.effects).toEqual(effects);
  });

  test('the step gets the wrapped key and nonce exactly as the reply carries them', () => {
    const step = yields(null);
    stepSignIn(waiting(step), reply(loginSuccess({ keyNonce: undefined })));
    expect(step).toHaveBeenCalledOnce();
    expect(step.mock.calls[0]?.[0]).toMatchObject({ encryptedPrivateKey: 'wrapped', keyNonce: undefined });
  });

  test('a reply without its public key stores the one that belongs to the opened secret key', () => {
    const update = stepSignIn(waiting(yields(keys.secretKey)), reply(loginSuccess({ publicKey: undefined })));
    expect(update.effects[0]).toEqual({ kind: 'storeKeys', publicKey: keys.publicKey, secretKey: keys.secretKey });
  });

  test('the session token is kept only with a sign-in', () => {
    expect(stepSignIn(signedOut, reply(loginSuccess())).state.sessionToken).toBe('token-1');
    expect(stepSignIn(signedOut, reply(loginSuccess({ sessionToken: undefined }))).state.sessionToken).toBeNull();
    expect(stepSignIn(waiting(yields(null)), reply(loginSuccess())).state.sessionToken).toBeNull();
  });
});

test('REGISTER_SUCCESS asks the user to log in and signs nobody in', () => {
  const update = stepSignIn(signedOut, reply({ type: 'REGISTER_SUCCESS' }));
  expect(update).toEqual({ state: signedOut, effects: [{ kind: 'alert', text: 'Registration successful! Please login.' }] });
});

test('ERROR shows the relay text and drops the waiting login, so a later reply signs in without keys', () => {
  const step = yields('opened');
  const signedIn = { ...waiting(step), user: 'ada', sessionToken: 't' };
  const afterError = stepSignIn(signedIn, reply({ type: 'ERROR', message: 'Invalid username or password' }));
  expect(afterError).toEqual({
    state: { ...signedIn, attempt: null },
    effects: [{ kind: 'alert', text: 'Error: Invalid username or password' }],
  });
  expect(stepSignIn(afterError.state, reply(loginSuccess())).effects).toEqual([]);
  expect(step).not.toHaveBeenCalled();
});

describe('a socket that opens while somebody is signed in', () => {
  const announced = ['sessionResume', 'historyPages', 'somethingNewer'];
  let signedIn: SignInState;
  beforeAll(() => {
    const reply1 = reply(loginSuccess({ encryptedPrivateKey: '', features: announced }));
    signedIn = stepSignIn({ ...signedOut, socket: 1 }, reply1).state;
  });
  const resuming = () => stepSignIn(signedIn, { kind: 'opened', socket: 2 });

  test('asks the session back with the token; it is unsettled until answered, and the form is not busy', () => {
    expect(signedIn.features).toEqual(new Set(['sessionResume', 'historyPages']));
    expect(isResuming(signedIn, 1)).toBe(false);
    // The new socket, before its opening is handled.
    expect(isResuming(signedIn, 2)).toBe(true);
    const { state, effects } = resuming();
    expect(effects).toEqual([
      { kind: 'send', request: { type: 'RESUME_SESSION', sessionToken: 'token-1' } },
      { kind: 'awaitResume', attempt: 1 },
    ]);
    expect([isResuming(state, 2), isSigningIn(state)]).toEqual([true, false]);
  });

  test.each([
    {
      name: 'SESSION_RESUMED: resumed, with what the relay announces now',
      input: reply({ type: 'SESSION_RESUMED', userId: 7, username: 'ada', features: ['guildSettings'] }),
      features: ['guildSettings'],
    },
    {
      name: 'no answer within the wait (a relay that resumes without one): resumed as before',
      input: { kind: 'resumeOverdue', attempt: 1 } as const,
      features: ['sessionResume', 'historyPages'],
    },
  ])('$name', ({ input, features }) => {
    const { state, effects } = stepSignIn(resuming().state, input);
    expect(effects).toEqual([]);
    expect(state).toMatchObject({ user: 'ada', sessionToken: 'token-1', attempt: null, features: new Set(features) });
    expect(isResuming(state, 2)).toBe(false);
  });

  test('a refusal signs out without an alert of its own: the root signs in again or says so once', () => {
    const refused = stepSignIn(resuming().state, reply({ type: 'ERROR', message: 'Session expired; sign in again' }));
    expect(refused).toEqual({ state: { ...signedOut, attempts: 1, socket: 2 }, effects: [{ kind: 'sessionEnded' }] });
  });

  test('without a token, or signed out, nothing is asked; late answers change nothing', () => {
    const tokenless = { ...signedIn, sessionToken: null };
    expect(stepSignIn(tokenless, { kind: 'opened', socket: 2 })).toEqual({ state: { ...tokenless, socket: 2 }, effects: [] });
    expect(stepSignIn(signedOut, { kind: 'opened', socket: 2 })).toEqual({ state: { ...signedOut, socket: 2 }, effects: [] });
    const resumed = stepSignIn(resuming().state, { kind: 'resumeOverdue', attempt: 1 }).state;
    const again = stepSignIn(resumed, { kind: 'opened', socket: 3 }).state;
    expect(stepSignIn(again, { kind: 'resumeOverdue', attempt: 1 })).toEqual({ state: again, effects: [] });
    const late = reply({ type: 'SESSION_RESUMED', userId: 7, username: 'ada' });
    expect(stepSignIn(signedOut, late)).toEqual({ state: signedOut, effects: [] });
  });
});
