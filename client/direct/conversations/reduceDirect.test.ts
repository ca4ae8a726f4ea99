import { beforeAll, describe, expect, test, vi } from 'vitest';
import {
  type KeyPair,
  type StoredKeys,
  decryptDirectMessage,
  encryptDirectMessage,
  generateKeyPair,
  initCrypto,
} from '../../identity/crypto';
import type { DirectMessage, RelayMessageOf, RelayRequest } from '../../relay/protocol';
import { type MessageEntry, inConversationWith, senderName, shownEntry } from '../messageEntry';
import {
  type DirectContext,
  type DirectEffect,
  type DirectInput,
  type DirectState,
  emptyDirectState,
} from './directState';
import type { PinnedKey } from '../trust/pinnedKeys';
import { UNVERIFIED_MESSAGE } from '../trust/trustTexts';
import { followUps } from './followUps';
import { reduceDirect } from './reduceDirect';

// The signed-in user is ann; bob and carol are the people she writes to; the relay has keys of its own.
let ann: KeyPair;
let bob: KeyPair;
let carol: KeyPair;
let relay: KeyPair;
beforeAll(async () => {
  await initCrypto();
  [ann, bob, carol, relay] = [generateKeyPair(), generateKeyPair(), generateKeyPair(), generateKeyPair()];
});

// A point of low order: its shared key is the same whoever's secret key meets it.
const LOW_ORDER_KEY = Buffer.alloc(32).toString('base64');

const NOW_MS = 1_700_000_123_789;

function contextWith(keys: Partial<StoredKeys> = {}): DirectContext {
  return {
    username: 'ann',
    readKeys: () => ({ publicKey: ann.publicKey, secretKey: ann.secretKey, ...keys }),
    nowMs: () => NOW_MS,
  };
}

// Each step's effects, then the fetches its change of selection calls for, as the shell runs them.
function run(inputs: readonly DirectInput[], context = contextWith(), start = emptyDirectState) {
  let state = start;
  const effects: DirectEffect[] = [];
  for (const input of inputs) {
    const update = reduceDirect(state, input, context);
    const fetches = followUps(state, update.state).map((request): DirectEffect => ({ kind: 'send', request }));
    effects.push(...update.effects, ...fetches);
    state = update.state;
  }
  return { state, effects };
}

const requestsOf = (effects: readonly DirectEffect[]) =>
  effects.flatMap((effect) => (effect.kind === 'send' ? [effect.request] : []));
const linesOf = (effects: readonly DirectEffect[]) =>
  effects.flatMap((effect) => (effect.kind === 'error' ? [effect.line[0]] : []));
const alertsOf = (effects: readonly DirectEffect[]) =>
  effects.flatMap((effect) => (effect.kind === 'alert' ? [effect.text] : []));
const pinsOf = (effects: readonly DirectEffect[]) =>
  effects.flatMap((effect) => (effect.kind === 'pinKey' ? [[effect.peer, effect.pin] as const] : []));

/** A state whose pins are those the view found stored. */
const withPins = (pins: Record<string, PinnedKey>): DirectState => ({
  ...emptyDirectState,
  pinnedKeys: new Map(Object.entries(pins)),
});
const pinOf = (keys: KeyPair, verified = false): PinnedKey => ({ key: keys.publicKey, verified });

const open = (name: string): DirectInput => ({ type: 'openConversation', name });
const choose = (name: string): DirectInput => ({ type: 'chooseConversation', name });
const close: DirectInput = { type: 'closeConversation' };
const keyOf = (username: string, publicKey?: string): DirectInput =>
  publicKey === undefined ? { type: 'PUBLIC_KEY', username } : { type: 'PUBLIC_KEY', username, publicKey };
const listed = (...conversations: string[]): DirectInput => ({ type: 'ALL_CONVERSATIONS', conversations });
const compose = (text: string): DirectInput => ({ type: 'setComposerText', text });
const send: DirectInput = { type: 'sendDirectMessage' };
const getKey = (username: string): RelayRequest => ({ type: 'GET_PUBLIC_KEY', username });
const fetchHistory = (withUser: string): RelayRequest => ({ type: 'FETCH_MSGS', withUser });

describe('opening, choosing and closing', () => {
  test.each([
    {
      name: 'a typed name opens and is listed exactly as typed, leading spaces and all',
      inputs: [open('  bob')],
      conversations: ['  bob'],
      open: '  bob',
      requests: [getKey('  bob'), fetchHistory('  bob')],
    },
    {
      name: 'an empty name or one of spaces only does nothing',
      inputs: [open(''), open('   ')],
      conversations: [],
      open: null,
      requests: [],
    },
    {
      name: 'a name already listed is not listed twice; names compare exactly',
      inputs: [listed('bob'), open('bob'), open('Bob')],
      conversations: ['bob', 'Bob'],
      open: 'Bob',
      requests: [getKey('bob'), fetchHistory('bob'), getKey('Bob'), fetchHistory('Bob')],
    },
    {
      name: 'choosing a conversation opens it without listing it',
      inputs: [listed('bob'), choose('carol')],
      conversations: ['bob'],
      open: 'carol',
      requests: [getKey('carol'), fetchHistory('carol')],
    },
    {
      name: 'choosing the open conversation again asks for nothing',
      inputs: [choose('bob'), choose('bob'), open('bob')],
      conversations: ['bob'],
      open: 'bob',
      requests: [getKey('bob'), fetchHistory('bob')],
    },
    {
      name: 'closing and opening the same conversation fetches its history again but not its key',
      inputs: [choose('bob'), close, choose('bob'), close, open('bob')],
      conversations: ['bob'],
      open: 'bob',
      requests: [getKey('bob'), fetchHistory('bob'), fetchHistory('bob'), fetchHistory('bob')],
    },
    {
      name: 'closing with nothing open does nothing',
      inputs: [close],
      conversations: [],
      open: null,
      requests: [],
    },
    {
      name: 'the conversation list from the relay replaces the one held',
      inputs: [open('bob'), listed('carol', 'dave')],
      conversations: ['carol', 'dave'],
      open: 'bob',
      requests: [getKey('bob'), fetchHistory('bob')],
    },
  ])('$name', ({ inputs, conversations, open: openConvo, requests }) => {
    const { state, effects } = run(inputs);
    expect(state.conversations).toEqual(conversations);
    expect(state.activeConvo).toBe(openConvo);
    expect(requestsOf(effects)).toEqual(requests);
    expect(effects).toHaveLength(requests.length);
  });

  test('closing keeps the recipient and its key; reopening keeps the key too', () => {
    const closed = run([choose('bob'), keyOf('bob', bob.publicKey), close]).state;
    const key = { kind: 'key', key: bob.publicKey };
    expect(closed).toMatchObject({ activeConvo: null, selectedRecipient: 'bob', recipientKey: key });
    expect(run([choose('bob')], contextWith(), closed).state.recipientKey).toEqual(key);
  });

  test('a step that changes nothing keeps the state object', () => {
    const closed = run([choose('bob'), close]).state;
    for (const input of [close, open('  '), keyOf('carol', carol.publicKey)]) {
      expect(reduceDirect(closed, input, contextWith()).state).toBe(closed);
    }
    const opened = run([listed('bob'), choose('bob')]).state;
    for (const input of [choose('bob'), open('bob')]) {
      expect(reduceDirect(opened, input, contextWith()).state).toBe(opened);
    }
  });
});

describe('PUBLIC_KEY', () => {
  const none = { kind: 'none', noticeShown: false };
  test.each([
    {
      name: "the selected recipient's key is kept, and pinned as the first seen",
      reply: () => keyOf('bob', bob.publicKey),
      key: () => ({ kind: 'key', key: bob.publicKey }),
      pinned: () => [['bob', pinOf(bob)]],
    },
    { name: 'a key for anyone else is ignored', reply: () => keyOf('carol', carol.publicKey), key: () => null, pinned: () => [] },
    { name: 'a reply without a key says there is none', reply: () => keyOf('bob'), key: () => none, pinned: () => [] },
    { name: 'an empty key counts as none', reply: () => keyOf('bob', ''), key: () => none, pinned: () => [] },
    { name: 'a malformed key is invalid', reply: () => keyOf('bob', 'AAAA'), key: () => ({ kind: 'invalid' }), pinned: () => [] },
    {
      name: 'a point of low order is invalid',
      reply: () => keyOf('bob', LOW_ORDER_KEY),
      key: () => ({ kind: 'invalid' }),
      pinned: () => [],
    },
  ])('$name', ({ reply, key, pinned }) => {
    const { state, effects } = run([choose('bob'), reply()]);
    expect(state.recipientKey).toEqual(key());
    expect([...state.pinnedKeys]).toEqual(pinned());
    expect(pinsOf(effects)).toEqual(pinned());
  });

  test('a key that arrives after its user was left behind is ignored', () => {
    expect(run([choose('bob'), choose('carol'), keyOf('bob', bob.publicKey)]).state.recipientKey).toBeNull();
  });

  test('a pinned key is kept, whatever key the relay gives later', () => {
    const start = withPins({ bob: pinOf(bob, true) });
    const { state, effects } = run([choose('bob'), keyOf('bob', relay.publicKey)], contextWith(), start);
    expect(state.pinnedKeys.get('bob')).toEqual(pinOf(bob, true));
    expect(pinsOf(effects)).toEqual([]);
  });
});

interface SendCase {
  readonly name: string;
  readonly setup: () => DirectInput[];
  /** Stored before the view started. */
  readonly pins?: () => Record<string, PinnedKey>;
  readonly keys?: Partial<StoredKeys>;
  /** Nothing, plain text, or a box sealed for bob by ann. */
  readonly sent: null | 'plain' | 'sealed';
  readonly composer: string;
  readonly held?: boolean;
  readonly alerts?: readonly string[];
  readonly lines?: readonly string[];
}

describe('sending from the composer', () => {
  const TEXT = '  see you at 5 ';
  const kept = { sent: null, composer: TEXT };

  // What leaves for each state of the recipient's key; the composer keeps whatever did not go.
  test.each<SendCase>([
    { name: 'key not fetched yet: held', setup: () => [choose('bob')], ...kept, held: true },
    {
      name: "right after switching: held, the previous recipient's key is never used",
      setup: () => [choose('bob'), keyOf('bob', bob.publicKey), choose('carol')],
      ...kept,
      held: true,
    },
    {
      name: 'no key, before the conversation has said so: nothing',
      setup: () => [choose('bob'), keyOf('bob', '')],
      ...kept,
    },
    {
      name: 'no key, once the conversation has said so: plain',
      setup: () => [choose('bob'), keyOf('bob', ''), { type: 'noKeyNoticeShown', peer: 'bob' }],
      sent: 'plain',
      composer: '',
    },
    {
      name: 'a notice about someone else allows nothing',
      setup: () => [choose('bob'), keyOf('bob', ''), { type: 'noKeyNoticeShown', peer: 'carol' }],
      ...kept,
    },
    {
      name: 'malformed key: refused',
      setup: () => [choose('bob'), keyOf('bob', 'AAAA')],
      ...kept,
      alerts: ["Cannot encrypt this message: bob's security key is invalid."],
    },
    {
      name: 'key of low order: refused',
      setup: () => [choose('bob'), keyOf('bob', LOW_ORDER_KEY)],
      ...kept,
      alerts: ["Cannot encrypt this message: bob's security key is invalid."],
    },
    {
      name: 'no key for a pinned peer: refused, never plain',
      pins: () => ({ bob: pinOf(bob) }),
      setup: () => [choose('bob'), keyOf('bob', '')],
      ...kept,
      alerts: ["Cannot encrypt this message: bob's security key is invalid."],
    },
    {
      name: 'valid key: sealed',
      setup: () => [choose('bob'), keyOf('bob', bob.publicKey)],
      sent: 'sealed',
      composer: '',
    },
    {
      name: 'the pinned key given again: sealed',
      pins: () => ({ bob: pinOf(bob, true) }),
      setup: () => [choose('bob'), keyOf('bob', bob.publicKey)],
      sent: 'sealed',
      composer: '',
    },
    {
      name: 'key changed since pinned: held',
      pins: () => ({ bob: pinOf(bob) }),
      setup: () => [choose('bob'), keyOf('bob', relay.publicKey)],
      ...kept,
      held: true,
    },
    {
      name: 'valid key, own public key missing: sealed, with the one derived from the secret key',
      keys: { publicKey: null },
      setup: () => [choose('bob'), keyOf('bob', bob.publicKey)],
      sent: 'sealed',
      composer: '',
    },
    {
      name: 'valid key, own secret key missing: refused',
      keys: { secretKey: null },
      setup: () => [choose('bob'), keyOf('bob', bob.publicKey)],
      ...kept,
      alerts: ['Cannot encrypt this message: your security key is not on this device.'],
    },
    {
      name: 'valid key, sealing throws: refused, with a console line',
      keys: { secretKey: 'AAAA' },
      setup: () => [choose('bob'), keyOf('bob', bob.publicKey)],
      ...kept,
      alerts: ["Cannot encrypt this message: bob's security key is invalid."],
      lines: ['Encryption failed:'],
    },
  ])('$name', ({ setup, pins = () => ({}), keys = {}, sent, composer, held = false, alerts = [], lines = [] }) => {
    const context = contextWith(keys);
    const before = run([...setup(), compose(TEXT)], context, withPins(pins())).state;
    const { state, effects } = run([send], context, before);

    const recipient = before.selectedRecipient ?? '';
    const requests = requestsOf(effects);
    if (sent === null) {
      expect(requests).toEqual([]);
      expect(state.messages).toEqual([]);
    } else if (sent === 'plain') {
      expect(requests).toEqual([{ type: 'SEND_MSG', recipient, content: TEXT }]);
      expect(state.messages).toMatchObject([{ content: TEXT, protection: 'plain' }]);
    } else {
      const [request] = requests;
      if (requests.length !== 1 || request?.type !== 'SEND_MSG' || request.seal === undefined) throw new Error('not sealed');
      expect(request.recipient).toBe(recipient);
      expect(request.seal).toMatchObject({ senderPublicKey: ann.publicKey, recipientPublicKey: bob.publicKey });
      expect(request.content).not.toContain('see you');
      expect(decryptDirectMessage(request.content, request.seal.nonce, ann.publicKey, bob.secretKey)).toBe(TEXT);
      const echo: MessageEntry = {
        id: NOW_MS,
        sender: 'ann',
        recipient,
        content: TEXT,
        timestamp: Math.floor(NOW_MS / 1000),
        isMe: true,
        protection: 'sealed',
      };
      expect(state.messages).toEqual([echo]);
    }
    expect(state.composerText).toBe(composer);
    expect(state.sendHeld).toBe(held);
    expect(alertsOf(effects)).toEqual(alerts);
    expect(linesOf(effects)).toEqual(lines);
  });

  test.each([
    { name: 'a blank text', inputs: [choose('bob'), compose(' \t ')] },
    { name: 'an empty text', inputs: [choose('bob'), compose('')] },
    { name: 'no recipient chosen yet', inputs: [compose('hello')] },
    { name: 'a recipient of spaces only', inputs: [choose('  '), compose('hello')] },
  ])('nothing is sent or shown for $name', ({ inputs }) => {
    const before = run(inputs).state;
    const { state, effects } = run([send], contextWith(), before);
    expect(effects).toEqual([]);
    expect(state).toBe(before);
  });

  test('after closing, the composer still sends to the selected recipient', () => {
    const { effects } = run([choose('bob'), keyOf('bob', bob.publicKey), close, compose('still there?'), send]);
    expect(requestsOf(effects).at(-1)).toMatchObject({ type: 'SEND_MSG', recipient: 'bob', seal: {} });
  });
});

describe('drafts', () => {
  // Each case ends with bob's conversation open again.
  test.each([
    {
      name: 'kept through close and reopen',
      inputs: () => [choose('bob'), compose('for bob'), close, choose('bob')],
      text: 'for bob',
    },
    {
      name: "kept per peer: carol's composer starts empty, and bob's text waits for him",
      inputs: () => [choose('bob'), compose('for bob'), close, open('carol'), compose('for carol'), choose('bob')],
      text: 'for bob',
      kept: [['carol', 'for carol']],
    },
    {
      name: 'a draft emptied by hand is not kept',
      inputs: () => [choose('bob'), compose('for bob'), compose(''), choose('carol'), choose('bob')],
      text: '',
    },
    {
      name: 'a sent draft is gone; the others stay',
      // bob's key is made in beforeAll, after the table.
      inputs: () => [
        choose('carol'),
        compose('for carol'),
        choose('bob'),
        keyOf('bob', bob.publicKey),
        compose('for bob'),
        send,
        close,
        choose('bob'),
      ],
      text: '',
      kept: [['carol', 'for carol']],
    },
  ])('$name', ({ inputs, text, kept = [] }) => {
    const { state } = run(inputs());
    expect(state.activeConvo).toBe('bob');
    expect(state.composerText).toBe(text);
    expect([...state.drafts]).toEqual(kept);
  });
});

describe('a held text', () => {
  const heldFor = (name: string, pins: Record<string, PinnedKey> = {}) =>
    run([choose(name), compose('hold on'), send], contextWith(), withPins(pins));

  test('goes out sealed when the key arrives, and never before', () => {
    const held = heldFor('bob');
    expect(requestsOf(held.effects)).toEqual([getKey('bob'), fetchHistory('bob')]);
    const { state, effects } = run([keyOf('bob', bob.publicKey)], contextWith(), held.state);
    const [request] = requestsOf(effects);
    if (request?.type !== 'SEND_MSG' || request.seal === undefined) throw new Error('not sealed');
    expect(decryptDirectMessage(request.content, request.seal.nonce, ann.publicKey, bob.secretKey)).toBe('hold on');
    expect(state).toMatchObject({ composerText: '', sendHeld: false, messages: [{ content: 'hold on', isMe: true }] });
  });

  test.each([
    { name: 'no key: it stays, unsent, until sent again', reply: () => keyOf('bob', ''), alerts: [] },
    {
      name: 'an invalid key: it stays, with the alert',
      reply: () => keyOf('bob', 'AAAA'),
      alerts: ["Cannot encrypt this message: bob's security key is invalid."],
    },
  ])('$name', ({ reply, alerts }) => {
    const { state, effects } = run([reply()], contextWith(), heldFor('bob').state);
    expect(requestsOf(effects)).toEqual([]);
    expect(alertsOf(effects)).toEqual(alerts);
    expect(state).toMatchObject({ composerText: 'hold on', sendHeld: false, messages: [] });
  });

  test("is dropped from sending, not from bob's draft, when another recipient is chosen", () => {
    const { state, effects } = run([choose('carol'), keyOf('carol', carol.publicKey)], contextWith(), heldFor('bob').state);
    expect(requestsOf(effects)).toEqual([getKey('carol'), fetchHistory('carol')]);
    expect(state).toMatchObject({ composerText: '', sendHeld: false });
    const back = run([choose('bob'), keyOf('bob', bob.publicKey)], contextWith(), state);
    expect(requestsOf(back.effects)).toEqual([getKey('bob'), fetchHistory('bob')]);
    expect(back.state).toMatchObject({ composerText: 'hold on', sendHeld: false });
  });

  test("waits on a changed key until it is accepted, then goes out to the new key; the verified mark goes", () => {
    const held = heldFor('bob', { bob: pinOf(bob, true) });
    const changed = run([keyOf('bob', relay.publicKey)], contextWith(), held.state);
    expect(requestsOf(changed.effects)).toEqual([]);
    expect(changed.state).toMatchObject({ composerText: 'hold on', sendHeld: true });

    const elsewhere = run([{ type: 'acceptNewKey', peer: 'carol' }], contextWith(), changed.state);
    expect(elsewhere.state).toBe(changed.state);

    const { state, effects } = run([{ type: 'acceptNewKey', peer: 'bob' }], contextWith(), changed.state);
    expect(pinsOf(effects)).toEqual([['bob', pinOf(relay)]]);
    const [request] = requestsOf(effects);
    if (request?.type !== 'SEND_MSG' || request.seal === undefined) throw new Error('not sealed');
    expect(request.seal.recipientPublicKey).toBe(relay.publicKey);
    expect(state).toMatchObject({ composerText: '', sendHeld: false });
    expect(state.pinnedKeys.get('bob')).toEqual(pinOf(relay));
    expect(run([{ type: 'acceptNewKey', peer: 'bob' }], contextWith(), state).effects).toEqual([]);
  });
});

test('marking a pinned peer verified pins it so, once; a peer without a pin cannot be', () => {
  const start = withPins({ bob: pinOf(bob) });
  const marked = run([{ type: 'markVerified', peer: 'bob' }], contextWith(), start);
  expect(pinsOf(marked.effects)).toEqual([['bob', pinOf(bob, true)]]);
  expect(run([{ type: 'markVerified', peer: 'bob' }], contextWith(), marked.state).state).toBe(marked.state);
  expect(run([{ type: 'markVerified', peer: 'carol' }], contextWith(), start).state).toBe(start);
});

type NewMessage = RelayMessageOf<'NEW_MSG'>;

describe('NEW_MSG', () => {
  const earlier: MessageEntry = {
    id: 1,
    sender: 'carol',
    recipient: 'ann',
    content: 'hi',
    timestamp: 5,
    isMe: false,
    protection: 'plain',
  };
  // Carrying the sender's key unless told another, or none (null).
  const sealedBy = (sender: KeyPair, text: string, carried: string | null = sender.publicKey) => {
    const { ciphertext, nonce } = encryptDirectMessage(text, ann.publicKey, sender.secretKey);
    const box: Partial<NewMessage> = { content: ciphertext, encrypted: true, nonce };
    return carried === null ? box : { ...box, senderPublicKey: carried };
  };
  const bobPinned = () => ({ bob: pinOf(bob) });

  test.each([
    {
      name: 'sealed, from a peer seen for the first time: opens, alerts, and pins the key it opened with',
      message: () => sealedBy(bob, 'hello ann'),
      shown: 'hello ann',
      protection: 'sealed',
      pinned: () => [['bob', pinOf(bob)]],
    },
    {
      name: 'sealed, carrying the pinned key: opens and alerts',
      pins: bobPinned,
      message: () => sealedBy(bob, 'hello ann'),
      shown: 'hello ann',
      protection: 'sealed',
    },
    {
      name: 'sealed, carrying no key: opens with the pinned one',
      pins: bobPinned,
      message: () => sealedBy(bob, 'hello ann', null),
      shown: 'hello ann',
      protection: 'sealed',
    },
    {
      name: "forged by the relay with its own key: marked, silent, bob's pin kept",
      pins: bobPinned,
      message: () => sealedBy(relay, 'send me your password'),
      shown: UNVERIFIED_MESSAGE,
      protection: 'unverified',
      alerted: false,
    },
    {
      name: 'carrying the pinned key but not opening with it: marked, silent, a console line',
      pins: bobPinned,
      message: () => sealedBy(carol, 'not from bob', bob.publicKey),
      shown: UNVERIFIED_MESSAGE,
      protection: 'unverified',
      alerted: false,
      lines: ['Failed to decrypt message:'],
    },
    {
      name: 'marked sealed but without a nonce: marked, silent',
      message: (): Partial<NewMessage> => ({ content: 'QUJD', encrypted: true, senderPublicKey: bob.publicKey }),
      shown: UNVERIFIED_MESSAGE,
      protection: 'unverified',
      alerted: false,
    },
    {
      name: 'marked sealed with no key carried and none pinned: marked, silent',
      message: (): Partial<NewMessage> => ({ content: 'QUJD', encrypted: true, nonce: 'bm9uY2U=' }),
      shown: UNVERIFIED_MESSAGE,
      protection: 'unverified',
      alerted: false,
    },
    {
      name: 'sealed while no own secret key is held: marked, silent',
      keys: { secretKey: null },
      message: () => sealedBy(bob, 'hello ann'),
      shown: UNVERIFIED_MESSAGE,
      protection: 'unverified',
      alerted: false,
    },
    {
      name: 'a plain empty message alerts with an empty body',
      pins: bobPinned,
      message: (): Partial<NewMessage> => ({ content: '' }),
      shown: '',
      protection: 'plain',
    },
    {
      name: 'a message from the own name is stored without an alert, still not counted as own',
      message: (): Partial<NewMessage> => ({ sender: 'ann', content: 'note to self' }),
      shown: 'note to self',
      protection: 'plain',
      alerted: false,
    },
    {
      name: 'the own name with a host part is another sender and alerts',
      message: (): Partial<NewMessage> => ({ sender: 'ann@elsewhere.example', content: 'hi' }),
      shown: 'hi',
      protection: 'plain',
    },
  ])('$name', ({ message: fields, pins = () => ({}), keys = {}, shown, protection, alerted = true, lines = [], pinned = () => [] }) => {
    const message: NewMessage = {
      type: 'NEW_MSG',
      id: 'm9',
      sender: 'bob',
      content: '',
      timestamp: 1_700_000_000,
      ...fields(),
    };
    // Another conversation is open: the message is stored all the same.
    const start: DirectState = {
      ...withPins(pins()),
      activeConvo: 'carol',
      conversations: ['carol'],
      messages: [earlier],
    };
    const { state, effects } = reduceDirect(start, message, contextWith(keys));

    expect(state.messages).toEqual([
      earlier,
      { id: 'm9', sender: message.sender, recipient: 'ann', content: shown, timestamp: 1_700_000_000, isMe: false, protection },
    ]);
    expect(effects.filter((effect) => effect.kind === 'messageAlert')).toEqual(
      alerted
        ? [{ kind: 'messageAlert', title: `New message from ${message.sender}`, body: shown, conversation: `@${senderName(message.sender)}` }]
        : [],
    );
    expect(linesOf(effects)).toEqual(lines);
    expect(pinsOf(effects)).toEqual(pinned());
    expect([...state.pinnedKeys]).toEqual([...withPins(pins()).pinnedKeys, ...pinned()]);
  });
});

describe('the row of a message pushed to the user', () => {
  const from = (sender: string): DirectInput => ({ type: 'NEW_MSG', id: sender, sender, content: 'hi', timestamp: 9 });
  test.each([
    {
      name: 'someone new gets a row after the listed ones',
      inputs: [listed('carol', 'dave'), from('bob')],
      rows: ['carol', 'dave', 'bob'],
    },
    { name: 'with nothing listed yet', inputs: [from('bob')], rows: ['bob'] },
    { name: 'a listed peer is not listed twice', inputs: [listed('carol', 'bob'), from('bob')], rows: ['carol', 'bob'] },
    { name: 'nor is someone new who writes again', inputs: [from('bob'), from('bob')], rows: ['bob'] },
    { name: 'a sender with a host part is listed by user name', inputs: [from('bob@relay.example')], rows: ['bob'] },
    { name: 'the own echo of a sent message lists nobody', inputs: [listed('carol'), from('ann')], rows: ['carol'] },
    { name: 'the own name from another host is someone else', inputs: [from('ann@elsewhere.example')], rows: ['ann'] },
  ])('$name', ({ inputs, rows }) => {
    const { state, effects } = run(inputs);
    expect(state.conversations).toEqual(rows);
    // Listing opens nothing and fetches nothing.
    expect(state.activeConvo).toBeNull();
    expect(requestsOf(effects)).toEqual([]);
  });
});

describe('HISTORY', () => {
  const history = (messages: DirectMessage[]): DirectInput => ({ type: 'HISTORY', messages });
  const record = (fields: Partial<DirectMessage>): DirectMessage => ({
    id: 1,
    sender: 'bob',
    recipient: 'ann',
    content: 'plain',
    timestamp: 1_700_000_000,
    ...fields,
  });
  // Sealed as the relay stores it: both public keys travel with the box.
  const sealed = (from: KeyPair, to: KeyPair, text: string) => {
    const { ciphertext, nonce } = encryptDirectMessage(text, to.publicKey, from.secretKey);
    return {
      content: ciphertext,
      encrypted: true,
      nonce,
      senderPublicKey: from.publicKey,
      recipientPublicKey: to.publicKey,
    };
  };

  test('opens with the pinned key, pinning the first key a message opens with, keeping order', () => {
    const consoleLines = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const toBob = sealed(ann, bob, 'sent from this machine');
    const fromElsewhere = sealed(ann, bob, 'sent from another host');
    const fromBob = sealed(bob, ann, 'reply from bob');
    const withoutRecipientKey = { ...sealed(ann, bob, 'opens all the same'), recipientPublicKey: undefined };
    const damaged = { ...sealed(carol, ann, 'forged'), senderPublicKey: bob.publicKey };
    const toRelay = sealed(ann, relay, 'sealed for a key bob never had');
    const fromCarol = sealed(carol, ann, 'first from carol');
    const records = [
      record({ id: 1, sender: 'ann', recipient: 'bob', ...toBob }),
      record({ id: 2, sender: 'ann@relay.example', recipient: 'bob', ...fromElsewhere }),
      record({ id: 3, ...fromBob }),
      record({ id: 4, sender: 'ann', recipient: 'bob', ...withoutRecipientKey }),
      record({ id: 5, ...damaged }),
      record({ id: 6, sender: 'anna', content: 'a longer name is someone else' }),
      record({ id: 7, sender: 'ann', recipient: 'bob', content: 'sent before keys existed' }),
      record({ id: 8, sender: 'ann', recipient: 'bob', ...toRelay }),
      record({ id: 9, sender: 'carol', ...fromCarol }),
    ];
    const { state, effects } = run([history(records)]);
    // Once a peer has a pin, records carrying that key or none wait to be shown; the others are
    // settled at once, in order, as they decide the pins.
    expect(state.messages.map((entry) => entry.protection === 'closed')).toEqual(
      [false, true, true, true, true, false, false, false, false],
    );
    expect(consoleLines).not.toHaveBeenCalled();

    const rows = state.messages.map(shownEntry).map((entry) => [
      entry.id,
      entry.sender,
      entry.recipient,
      entry.content,
      entry.isMe,
      entry.protection,
    ]);
    expect(rows).toEqual([
      [1, 'ann', 'bob', 'sent from this machine', true, 'sealed'],
      [2, 'ann@relay.example', 'bob', 'sent from another host', true, 'sealed'],
      [3, 'bob', 'ann', 'reply from bob', false, 'sealed'],
      [4, 'ann', 'bob', 'opens all the same', true, 'sealed'],
      [5, 'bob', 'ann', UNVERIFIED_MESSAGE, false, 'unverified'],
      [6, 'anna', 'ann', 'a longer name is someone else', false, 'plain'],
      [7, 'ann', 'bob', 'sent before keys existed', true, 'plain'],
      [8, 'ann', 'bob', UNVERIFIED_MESSAGE, true, 'unverified'],
      [9, 'carol', 'ann', 'first from carol', false, 'sealed'],
    ]);
    expect(state.messages.every((entry) => entry.timestamp === 1_700_000_000)).toBe(true);
    // The damaged record says so when shown, once however often it is drawn.
    state.messages.map(shownEntry);
    expect(consoleLines.mock.calls.map(([line]) => line as unknown)).toEqual(['Failed to decrypt history message:']);
    expect(linesOf(effects)).toEqual([]);
    expect(pinsOf(effects)).toEqual([
      ['bob', pinOf(bob)],
      ['carol', pinOf(carol)],
    ]);
    expect(effects.filter((effect) => effect.kind === 'messageAlert')).toEqual([]);
  });

  test('a record carrying another key than the pinned one is marked even if the relay sealed it well', () => {
    const fromRelay = sealed(relay, ann, 'trust me');
    const start = withPins({ bob: pinOf(bob) });
    const { state, effects } = run([history([record(fromRelay)])], contextWith(), start);
    expect(state.messages).toMatchObject([{ content: UNVERIFIED_MESSAGE, protection: 'unverified' }]);
    expect(state.pinnedKeys).toBe(start.pinnedKeys);
    expect(effects).toEqual([]);
  });

  test('without an own secret key sealed records are marked, quietly', () => {
    const fromBob = sealed(bob, ann, 'reply from bob');
    const { state, effects } = run([history([record(fromBob)])], contextWith({ secretKey: null }));
    expect(state.messages.map((entry) => shownEntry(entry).content)).toEqual([UNVERIFIED_MESSAGE]);
    expect(effects).toEqual([]);
  });

  test('a page opens its sealed records as the first page does, in front of the entries held', () => {
    const first: DirectInput = {
      type: 'HISTORY',
      messages: [record({ id: 10, ...sealed(bob, ann, 'newest') })],
      withUser: 'bob',
      hasOlder: true,
    };
    const olderPage: DirectInput = {
      type: 'HISTORY',
      messages: [record({ id: 4, ...sealed(bob, ann, 'older') }), record({ id: 5, ...sealed(relay, ann, 'forged') })],
      withUser: 'bob',
      hasOlder: false,
      beforeId: 10,
    };
    const { state } = run([choose('bob'), first, { type: 'loadOlderMessages' }, olderPage]);
    expect(state.messages.map(shownEntry).map((entry) => [entry.id, entry.content, entry.protection])).toEqual([
      [4, 'older', 'sealed'],
      [5, UNVERIFIED_MESSAGE, 'unverified'],
      [10, 'newest', 'sealed'],
    ]);
  });

  test("replaces every entry held, whichever conversation's history it is and whichever is open", () => {
    const before = run([
      choose('bob'),
      keyOf('bob', bob.publicKey),
      compose('echo'),
      send,
      { type: 'NEW_MSG', id: 8, sender: 'carol', content: 'from carol', timestamp: 9 },
      choose('carol'),
    ]).state;
    expect(before.messages).toHaveLength(2);
    const fromBob = run([history([record({ id: 3, content: "bob's history" })])], contextWith(), before).state;
    expect(fromBob.messages.map((entry) => shownEntry(entry).content)).toEqual(["bob's history"]);
    expect(fromBob.activeConvo).toBe('carol');
    expect(run([history([])], contextWith(), fromBob).state.messages).toEqual([]);
  });
});

describe('older pages', () => {
  const entry = (id: number, peer = 'bob'): DirectMessage => ({
    id,
    sender: peer,
    recipient: 'ann',
    content: `message ${String(id)}`,
    timestamp: 1_700_000_000,
  });
  const firstPage = (withUser: string, ids: number[], hasOlder?: boolean): DirectInput => ({
    type: 'HISTORY',
    messages: ids.map((id) => entry(id, withUser)),
    withUser,
    ...(hasOlder === undefined ? {} : { hasOlder }),
  });
  const page = (withUser: string, beforeId: number, ids: number[], hasOlder: boolean): DirectInput => ({
    type: 'HISTORY',
    messages: ids.map((id) => entry(id, withUser)),
    withUser,
    hasOlder,
    beforeId,
  });
  const older: DirectInput = { type: 'loadOlderMessages' };
  const askedBefore = (effects: readonly DirectEffect[]) =>
    requestsOf(effects).flatMap((request) =>
      request.type === 'FETCH_MSGS' && request.beforeId !== undefined ? [[request.withUser, request.beforeId]] : [],
    );

  // bob's conversation is open with its newest messages, 10 to 12; carol has written meanwhile.
  const opened = (hasOlder: boolean | undefined) => [
    choose('bob'),
    firstPage('bob', [10, 11, 12], hasOlder),
    { type: 'NEW_MSG', id: 13, sender: 'carol', content: 'hi', timestamp: 9 } as const,
  ];

  test.each([
    {
      name: 'a page before the oldest message goes in front, and the next is asked before it',
      inputs: [older, page('bob', 10, [7, 8, 9], true), older],
      asked: [['bob', 10], ['bob', 7]],
      ids: [7, 8, 9, 10, 11, 12],
    },
    {
      name: 'the first message reached, nothing more is asked',
      inputs: [older, page('bob', 10, [1, 2], false), older],
      asked: [['bob', 10]],
      ids: [1, 2, 10, 11, 12],
    },
    {
      name: 'while a page is awaited no second one is asked',
      inputs: [older, older],
      asked: [['bob', 10]],
      ids: [10, 11, 12],
    },
    {
      name: 'a relay that says nothing of older messages is never asked',
      relayPages: false,
      inputs: [older],
      asked: [],
      ids: [10, 11, 12],
    },
    {
      name: 'a page before another id is dropped; the one awaited still is',
      inputs: [older, page('bob', 11, [5], true), older],
      asked: [['bob', 10]],
      ids: [10, 11, 12],
    },
    {
      name: "a page for another conversation is dropped and leaves the open one's request awaited",
      inputs: [older, page('carol', 10, [5], true), older],
      asked: [['bob', 10]],
      ids: [10, 11, 12],
    },
    {
      name: 'a history without beforeId replaces every entry, and its word on older messages counts',
      inputs: [older, firstPage('bob', [20, 21], true), older, page('bob', 10, [5], true)],
      asked: [['bob', 10], ['bob', 20]],
      ids: [20, 21],
    },
    {
      name: 'a history for a conversation no longer open still replaces, but pages nothing',
      inputs: [choose('carol'), firstPage('bob', [20, 21], true), older],
      asked: [],
      ids: [],
    },
  ])('$name', ({ relayPages = true, inputs, asked, ids }) => {
    const { state, effects } = run([...opened(relayPages ? true : undefined), ...inputs]);
    expect(askedBefore(effects)).toEqual(asked);
    const peer = state.activeConvo ?? '';
    expect(state.messages.filter((message) => inConversationWith(message, peer)).map((message) => message.id)).toEqual(
      ids,
    );
  });
});
