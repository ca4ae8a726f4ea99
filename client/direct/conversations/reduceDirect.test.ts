import { beforeAll, describe, expect, test } from 'vitest';
import {
  type KeyPair,
  type StoredKeys,
  decryptDirectMessage,
  encryptDirectMessage,
  generateKeyPair,
  initCrypto,
} from '../../identity/crypto';
import type { DirectMessage, RelayMessageOf, RelayRequest } from '../../relay/protocol';
import type { MessageEntry } from '../messageEntry';
import {
  type DirectContext,
  type DirectEffect,
  type DirectInput,
  type DirectState,
  emptyDirectState,
} from './directState';
import { followUps } from './followUps';
import { DECRYPTION_FAILED } from './incoming';
import { reduceDirect } from './reduceDirect';

// The signed-in user is ann; bob and carol are the people she writes to.
let ann: KeyPair;
let bob: KeyPair;
let carol: KeyPair;
beforeAll(async () => {
  await initCrypto();
  [ann, bob, carol] = [generateKeyPair(), generateKeyPair(), generateKeyPair()];
});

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
    expect(closed).toMatchObject({ activeConvo: null, selectedRecipient: 'bob', recipientKey: bob.publicKey });
    expect(run([choose('bob')], contextWith(), closed).state.recipientKey).toBe(bob.publicKey);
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
  test.each([
    {
      name: "the selected recipient's key is kept",
      reply: () => keyOf('bob', bob.publicKey),
      key: () => bob.publicKey,
    },
    { name: 'a key for anyone else is ignored', reply: () => keyOf('carol', carol.publicKey), key: () => null },
    { name: 'a reply without a key leaves none', reply: () => keyOf('bob'), key: () => null },
    { name: 'an empty key counts as none', reply: () => keyOf('bob', ''), key: () => null },
  ])('$name', ({ reply, key }) => {
    expect(run([choose('bob'), reply()]).state.recipientKey).toBe(key());
  });

  test('a key that arrives after its user was left behind is ignored', () => {
    expect(run([choose('bob'), choose('carol'), keyOf('bob', bob.publicKey)]).state.recipientKey).toBeNull();
  });
});

describe('sending from the desktop composer', () => {
  const TEXT = '  see you at 5 ';

  test.each([
    {
      name: "sealed once the recipient's key has arrived",
      setup: () => [choose('bob'), keyOf('bob', bob.publicKey)],
      keys: {},
      to: 'bob',
      sealed: true,
      lines: [],
    },
    {
      name: 'plain while the key has not arrived',
      setup: () => [choose('bob')],
      keys: {},
      to: 'bob',
      sealed: false,
      lines: [],
    },
    {
      name: 'plain right after switching: the previous recipient’s key is never used',
      setup: () => [choose('bob'), keyOf('bob', bob.publicKey), choose('carol')],
      keys: {},
      to: 'carol',
      sealed: false,
      lines: [],
    },
    {
      name: 'plain when the relay holds no key for the user',
      setup: () => [choose('bob'), keyOf('bob', '')],
      keys: {},
      to: 'bob',
      sealed: false,
      lines: [],
    },
    {
      name: 'plain without an own secret key',
      setup: () => [choose('bob'), keyOf('bob', bob.publicKey)],
      keys: { secretKey: null },
      to: 'bob',
      sealed: false,
      lines: [],
    },
    {
      name: 'plain, with a console line, when the key cannot seal',
      setup: () => [choose('bob'), keyOf('bob', 'AAAA')],
      keys: {},
      to: 'bob',
      sealed: false,
      lines: ['Encryption failed:'],
    },
  ])('$name', ({ setup, keys, to, sealed, lines }) => {
    const context = contextWith(keys);
    const before = run([...setup(), compose(TEXT)], context).state;
    const { state, effects } = run([send], context, before);

    const sent = requestsOf(effects);
    expect(sent).toHaveLength(1);
    const request = sent[0];
    if (!sealed) {
      expect(request).toEqual({ type: 'SEND_MSG', recipient: to, content: TEXT });
    } else {
      expect(request).toMatchObject({
        type: 'SEND_MSG',
        recipient: to,
        seal: { senderPublicKey: ann.publicKey, recipientPublicKey: bob.publicKey },
      });
      if (request?.type !== 'SEND_MSG' || request.seal === undefined) throw new Error('not sealed');
      expect(request.content).not.toContain('see you');
      expect(decryptDirectMessage(request.content, request.seal.nonce, ann.publicKey, bob.secretKey)).toBe(TEXT);
    }
    expect(linesOf(effects)).toEqual(lines);

    const echo: MessageEntry = {
      id: NOW_MS,
      sender: 'ann',
      recipient: to,
      content: TEXT,
      timestamp: Math.floor(NOW_MS / 1000),
      isMe: true,
    };
    expect(state.messages).toEqual([echo]);
    expect(state.composerText).toBe('');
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
    const { effects } = run([choose('bob'), close, compose('still there?'), send]);
    expect(requestsOf(effects).at(-1)).toEqual({ type: 'SEND_MSG', recipient: 'bob', content: 'still there?' });
  });
});

describe('sending from the mobile view', () => {
  const mobileSend = (text: string): DirectInput => ({ type: 'sendMobileMessage', text });

  test('sends its own text to the open conversation, sealed with its key, and leaves the composer alone', () => {
    const before = run([choose('bob'), keyOf('bob', bob.publicKey), compose('draft')]).state;
    const { state, effects } = run([mobileSend(' hi ')], contextWith(), before);
    const [request] = requestsOf(effects);
    if (request?.type !== 'SEND_MSG' || request.seal === undefined) throw new Error('not sealed');
    expect(request.recipient).toBe('bob');
    expect(decryptDirectMessage(request.content, request.seal.nonce, ann.publicKey, bob.secretKey)).toBe(' hi ');
    expect(state.messages).toMatchObject([{ recipient: 'bob', content: ' hi ', isMe: true }]);
    expect(state.composerText).toBe('draft');
  });

  test.each([
    { name: 'blank text', inputs: [choose('bob')], text: '   ' },
    { name: 'no conversation open', inputs: [choose('bob'), close], text: 'hi' },
  ])('does nothing with $name', ({ inputs, text }) => {
    const before = run(inputs).state;
    const { state, effects } = run([mobileSend(text)], contextWith(), before);
    expect(effects).toEqual([]);
    expect(state).toBe(before);
  });
});

type NewMessage = RelayMessageOf<'NEW_MSG'>;

describe('NEW_MSG', () => {
  const earlier: MessageEntry = { id: 1, sender: 'carol', recipient: 'ann', content: 'hi', timestamp: 5, isMe: false };
  const sealedBy = (sender: KeyPair, text: string) => encryptDirectMessage(text, ann.publicKey, sender.secretKey);

  test.each([
    {
      name: 'a sealed message opens and alerts',
      message: (): Partial<NewMessage> => {
        const { ciphertext, nonce } = sealedBy(bob, 'hello ann');
        return { content: ciphertext, encrypted: true, nonce, senderPublicKey: bob.publicKey };
      },
      keys: {},
      shown: () => 'hello ann',
      alerted: true,
      lines: [],
    },
    {
      name: 'a message that does not open shows the placeholder and alerts with it',
      message: (): Partial<NewMessage> => {
        const { ciphertext, nonce } = sealedBy(carol, 'not from bob');
        return { content: ciphertext, encrypted: true, nonce, senderPublicKey: bob.publicKey };
      },
      keys: {},
      shown: () => DECRYPTION_FAILED,
      alerted: true,
      lines: ['Failed to decrypt message:'],
    },
    {
      name: 'marked sealed but without a nonce: shown as received',
      message: (): Partial<NewMessage> => ({ content: 'QUJD', encrypted: true, senderPublicKey: bob.publicKey }),
      keys: {},
      shown: () => 'QUJD',
      alerted: true,
      lines: [],
    },
    {
      name: "marked sealed but without the sender's key: shown as received",
      message: (): Partial<NewMessage> => ({ content: 'QUJD', encrypted: true, nonce: 'bm9uY2U=' }),
      keys: {},
      shown: () => 'QUJD',
      alerted: true,
      lines: [],
    },
    {
      name: 'sealed while no own secret key is held: shown as received',
      message: (): Partial<NewMessage> => {
        const { ciphertext, nonce } = sealedBy(bob, 'hello ann');
        return { content: ciphertext, encrypted: true, nonce, senderPublicKey: bob.publicKey };
      },
      keys: { secretKey: null },
      shown: (message: NewMessage) => message.content,
      alerted: true,
      lines: [],
    },
    {
      name: 'a plain empty message alerts with an empty body',
      message: (): Partial<NewMessage> => ({ content: '' }),
      keys: {},
      shown: () => '',
      alerted: true,
      lines: [],
    },
    {
      name: 'a message from the own name is stored without an alert, still not counted as own',
      message: (): Partial<NewMessage> => ({ sender: 'ann', content: 'note to self' }),
      keys: {},
      shown: () => 'note to self',
      alerted: false,
      lines: [],
    },
    {
      name: 'the own name with a host part is another sender and alerts',
      message: (): Partial<NewMessage> => ({ sender: 'ann@elsewhere.example', content: 'hi' }),
      keys: {},
      shown: () => 'hi',
      alerted: true,
      lines: [],
    },
  ])('$name', ({ message: fields, keys, shown, alerted, lines }) => {
    const message: NewMessage = {
      type: 'NEW_MSG',
      id: 'm9',
      sender: 'bob',
      content: '',
      timestamp: 1_700_000_000,
      ...fields(),
    };
    // Another conversation is open: the message is stored all the same, and listed nowhere new.
    const start: DirectState = {
      ...emptyDirectState,
      activeConvo: 'carol',
      conversations: ['carol'],
      messages: [earlier],
    };
    const { state, effects } = reduceDirect(start, message, contextWith(keys));

    const text = shown(message);
    expect(state.messages).toEqual([
      earlier,
      { id: 'm9', sender: message.sender, recipient: 'ann', content: text, timestamp: 1_700_000_000, isMe: false },
    ]);
    expect(state.conversations).toEqual(['carol']);
    expect(effects.filter((effect) => effect.kind === 'messageAlert')).toEqual(
      alerted ? [{ kind: 'messageAlert', title: `New message from ${message.sender}`, body: text }] : [],
    );
    expect(linesOf(effects)).toEqual(lines);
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

  test('opens own messages with the recipient’s key and others’ with the sender’s, keeping order', () => {
    const toBob = sealed(ann, bob, 'sent from this machine');
    const fromElsewhere = sealed(ann, bob, 'sent from another host');
    const fromBob = sealed(bob, ann, 'reply from bob');
    const withoutRecipientKey = { ...sealed(ann, bob, 'lost'), recipientPublicKey: undefined };
    const damaged = { ...sealed(carol, ann, 'forged'), senderPublicKey: bob.publicKey };
    const records = [
      record({ id: 1, sender: 'ann', recipient: 'bob', ...toBob }),
      record({ id: 2, sender: 'ann@relay.example', recipient: 'bob', ...fromElsewhere }),
      record({ id: 3, ...fromBob }),
      record({ id: 4, sender: 'ann', recipient: 'bob', ...withoutRecipientKey }),
      record({ id: 5, ...damaged }),
      record({ id: 6, sender: 'anna', content: 'a longer name is someone else' }),
      record({ id: 7, sender: 'ann', recipient: 'bob', content: 'sent before keys existed' }),
    ];
    const { state, effects } = run([history(records)]);

    const rows = state.messages.map((entry) => [entry.id, entry.sender, entry.recipient, entry.content, entry.isMe]);
    expect(rows).toEqual([
      [1, 'ann', 'bob', 'sent from this machine', true],
      [2, 'ann@relay.example', 'bob', 'sent from another host', true],
      [3, 'bob', 'ann', 'reply from bob', false],
      [4, 'ann', 'bob', withoutRecipientKey.content, true],
      [5, 'bob', 'ann', damaged.content, false],
      [6, 'anna', 'ann', 'a longer name is someone else', false],
      [7, 'ann', 'bob', 'sent before keys existed', true],
    ]);
    expect(state.messages.every((entry) => entry.timestamp === 1_700_000_000)).toBe(true);
    expect(effects).toEqual([{ kind: 'error', line: ['Failed to decrypt history message:', expect.any(Error)] }]);
  });

  test('without an own secret key sealed records stay as received, quietly', () => {
    const fromBob = sealed(bob, ann, 'reply from bob');
    const { state, effects } = run([history([record(fromBob)])], contextWith({ secretKey: null }));
    expect(state.messages.map((entry) => entry.content)).toEqual([fromBob.content]);
    expect(effects).toEqual([]);
  });

  test("replaces every entry held, whichever conversation's history it is and whichever is open", () => {
    const before = run([
      choose('bob'),
      compose('echo'),
      send,
      { type: 'NEW_MSG', id: 8, sender: 'carol', content: 'from carol', timestamp: 9 },
      choose('carol'),
    ]).state;
    expect(before.messages).toHaveLength(2);
    const fromBob = run([history([record({ id: 3, content: "bob's history" })])], contextWith(), before).state;
    expect(fromBob.messages.map((entry) => entry.content)).toEqual(["bob's history"]);
    expect(fromBob.activeConvo).toBe('carol');
    expect(run([history([])], contextWith(), fromBob).state.messages).toEqual([]);
  });
});
