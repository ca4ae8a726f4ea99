// @vitest-environment happy-dom
import type { ReactNode } from 'react';
import { act, cleanup, fireEvent, renderHook } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';
import { raiseMessageAlert, withdrawMessageAlerts } from '../direct/alerts/messageAlert';
import { shownEntry } from '../direct/messageEntry';
import { type KeyPair, encryptDirectMessage, generateKeyPair, initCrypto, storeKeys } from '../identity/crypto';
import { freshKeyStores } from '../testing/testStores';
import { StoresContext } from '../identity/storesContext';
import { showAlert } from '../platform/dialogs';
import { captureConsoleLines } from '../testing/consoleLines';
import { RelayLink } from '../relay/relayLink';
import { FakeClock } from '../testing/fakeClock';
import { FakeTransport } from '../testing/fakeTransport';
import type { ShellInput, ShellState } from './shellStep';
import { useShell } from './useShell';

vi.mock('../platform/dialogs', () => ({ showAlert: vi.fn() }));
vi.mock('../direct/alerts/messageAlert', () => ({ raiseMessageAlert: vi.fn(), withdrawMessageAlerts: vi.fn() }));

// Everything the shell does to the outside, in the order it does it.
let timeline: string[];

let ann: KeyPair;
let bob: KeyPair;
let stores: Awaited<ReturnType<typeof freshKeyStores>>;
let lines: unknown[][];

beforeAll(async () => {
  await initCrypto();
  [ann, bob] = [generateKeyPair(), generateKeyPair()];
});
beforeEach(async () => {
  timeline = [];
  lines = captureConsoleLines();
  stores = await freshKeyStores();
  storeKeys(ann.publicKey, ann.secretKey, stores);
  vi.mocked(showAlert).mockImplementation((text) => {
    timeline.push(`alert: ${text}`);
  });
  vi.mocked(raiseMessageAlert).mockImplementation((title, body, soundEnabled) => {
    timeline.push(`message alert: ${title} / ${body} / sound ${soundEnabled ? 'on' : 'off'}`);
  });
});
afterEach(cleanup);

function renderShell() {
  const transport = new FakeTransport();
  const link = new RelayLink({ endpoint: 'ws://127.0.0.1:9', transport, clock: new FakeClock() });
  link.connect();
  const socket = transport.current;
  socket.emit('open');
  lines.length = 0;
  const write = socket.send.bind(socket);
  socket.send = (frame) => {
    timeline.push(frame);
    write(frame);
  };
  const wrapper = ({ children }: { children: ReactNode }) => <StoresContext value={stores}>{children}</StoresContext>;
  const { result } = renderHook(() => useShell(link, 'ann'), { wrapper });
  // What the mount sent; each test starts after it.
  const started = { sent: socket.sent.splice(0), timeline: timeline.splice(0), lines: lines.splice(0) };
  return {
    started,
    sent: (): readonly string[] => socket.sent,
    state: (): ShellState => result.current.state,
    dispatch: (...inputs: ShellInput[]) => {
      act(() => {
        for (const input of inputs) result.current.dispatch(input);
      });
    },
    receive: (frame: object) => {
      act(() => {
        socket.receive(JSON.stringify(frame));
      });
    },
  };
}

describe('useShell', () => {
  test('at mount the console says whose lists are fetched, then the three are asked for', () => {
    const { started } = renderShell();
    const fetches = ['{"type":"FETCH_CONVERSATIONS"}', '{"type":"FETCH_FRIENDS"}', '{"type":"FETCH_GUILDS"}'];
    expect(started.lines).toEqual([['Fetching conversations for:', 'ann']]);
    expect(started.sent).toEqual(fetches);
  });

  test("carries out each step's effects in order, the fetches of a new selection after the step's own", () => {
    const shell = renderShell();
    const fromBob = encryptDirectMessage('hi ann', ann.publicKey, bob.secretKey);
    vi.spyOn(console, 'error').mockImplementation((first: unknown) => {
      timeline.push(`console: ${String(first)}`);
    });

    shell.dispatch({ type: 'showFriendsView' });
    shell.receive({ type: 'ERROR', message: 'User not found' });
    shell.dispatch({ type: 'messageFriend', name: 'bob' });
    shell.receive({ type: 'PUBLIC_KEY', username: 'bob', publicKey: bob.publicKey });
    shell.dispatch({ type: 'setComposerText', text: 'hello bob' });
    shell.dispatch({ type: 'sendDirectMessage' });
    const sealed = { sender: 'bob', content: fromBob.ciphertext, encrypted: true, senderPublicKey: bob.publicKey };
    shell.receive({ type: 'NEW_MSG', id: 1, timestamp: 1_700_000_000, nonce: fromBob.nonce, ...sealed });
    shell.dispatch({ type: 'toggleSound' });
    shell.receive({ type: 'NEW_MSG', id: 2, timestamp: 1_700_000_001, nonce: 'A'.repeat(32), ...sealed });

    expect(timeline).toEqual([
      'alert: User not found',
      '{"type":"GET_PUBLIC_KEY","username":"bob"}',
      '{"type":"FETCH_MSGS","withUser":"bob"}',
      expect.stringMatching(/^\{"type":"SEND_MSG","recipient":"bob","content":"[^"]+","nonce":"[^"]+","encrypted":true/),
      'message alert: New message from bob / hi ann / sound on',
      // The second does not open with bob's key: marked, and silent.
      'console: Failed to decrypt message:',
    ]);
    expect(timeline[3]).not.toContain('hello bob');
    expect(shell.state()).toMatchObject({ showFriends: false, soundEnabled: false });
    expect(shell.state().direct).toMatchObject({
      activeConvo: 'bob',
      conversations: ['bob'],
      recipientKey: { kind: 'key', key: bob.publicKey },
    });
    expect(shell.state().direct.messages.map((entry) => shownEntry(entry).content)).toEqual([
      'hello bob',
      'hi ann',
      '⚠ Could not verify this message',
    ]);
  });

  test("pins are the signed-in account's: found stored at the start, each one seen or marked stored at once", () => {
    const carol = generateKeyPair();
    stores.plain.set('pinnedKeys:ann', JSON.stringify({ bob: { key: bob.publicKey, verified: true } }));
    stores.plain.set('pinnedKeys:dan', JSON.stringify({ carol: { key: bob.publicKey, verified: true } }));
    const shell = renderShell();
    const stored = () => JSON.parse(stores.plain.get('pinnedKeys:ann') ?? 'null') as unknown;

    shell.dispatch({ type: 'chooseConversation', name: 'bob' });
    shell.receive({ type: 'PUBLIC_KEY', username: 'bob', publicKey: bob.publicKey });
    expect(shell.state().direct.pinnedKeys.get('bob')).toEqual({ key: bob.publicKey, verified: true });

    shell.dispatch({ type: 'chooseConversation', name: 'carol' });
    shell.receive({ type: 'PUBLIC_KEY', username: 'carol', publicKey: carol.publicKey });
    expect(stored()).toEqual({
      bob: { key: bob.publicKey, verified: true },
      carol: { key: carol.publicKey, verified: false },
    });
    shell.dispatch({ type: 'markVerified', peer: 'carol' });
    expect(stored()).toMatchObject({ carol: { key: carol.publicKey, verified: true } });
    expect(JSON.parse(stores.plain.get('pinnedKeys:dan') ?? 'null')).toEqual({
      carol: { key: bob.publicKey, verified: true },
    });
  });

  test('alerts name where each message came from, and opening that conversation or channel withdraws them', () => {
    const shell = renderShell();
    vi.mocked(raiseMessageAlert).mockClear();
    vi.mocked(withdrawMessageAlerts).mockClear();
    const club = { id: 'club-1', name: 'Club', channels: [{ id: 7, name: 'general', position: 0 }] };
    shell.receive({ type: 'GUILDS_LIST', guilds: [club] });
    shell.receive({ type: 'NEW_MSG', id: 1, sender: 'bob', content: 'hi', timestamp: 1 });
    shell.receive({ type: 'NEW_GUILD_MSG', channelId: 7, message: { id: 2, sender: 'bob', content: 'hey', timestamp: 2 } });
    expect(vi.mocked(raiseMessageAlert).mock.calls.map(([, , , conversation]) => conversation)).toEqual(['@bob', '#7']);

    // Each opening withdraws once; steps that keep it open withdraw nothing more.
    shell.dispatch({ type: 'openConversation', name: 'bob' }, { type: 'setComposerText', text: 'x' });
    shell.dispatch({ type: 'selectGuild', guild: club, mobile: false });
    shell.dispatch({ type: 'messageMember', member: { username: 'bob', user_id: 2, online: true } });
    shell.dispatch({ type: 'closeConversation' });
    expect(vi.mocked(withdrawMessageAlerts).mock.calls).toEqual([['@bob'], ['#7'], ['@bob']]);
  });

  test('a history with a garbage record is dropped whole: one console line, the state as it was', () => {
    const shell = renderShell();
    shell.dispatch({ type: 'openConversation', name: 'bob' });
    shell.receive({
      type: 'HISTORY',
      messages: [{ id: 1, sender: 'bob', recipient: 'ann', content: 'kept', timestamp: 1 }],
    });
    const before = shell.state();
    lines.length = 0;

    shell.receive({
      type: 'HISTORY',
      messages: [{ id: 2, sender: 'bob', recipient: 'ann', content: 'fine', timestamp: 2 }, 'junk', { id: 3 }],
    });
    expect(shell.state()).toBe(before);
    expect(shell.state().direct.messages.map((entry) => shownEntry(entry).content)).toEqual(['kept']);
    expect(lines).toEqual([['Failed to parse WebSocket message:', expect.stringContaining('HISTORY')]]);
  });

  test('guild steps change the conversation and friends flag in the same step, and alert with the sound of that moment', () => {
    const shell = renderShell();
    vi.spyOn(console, 'log').mockImplementation((...line: unknown[]) => {
      timeline.push(`console: ${line.map(String).join(' ')}`);
    });
    const club = { id: 'club-1', name: 'Club', channels: [{ id: 7, name: 'general', position: 0 }] };
    const bobMember = { username: 'bob', user_id: 2, online: true };
    const fromBob = { type: 'NEW_GUILD_MSG', channelId: 7, message: { id: 1, sender: 'bob', content: 'hey', timestamp: 1 } };

    shell.receive({ type: 'GUILDS_LIST', guilds: [club] });
    shell.dispatch({ type: 'showFriendsView' }, { type: 'openConversation', name: 'bob' });
    timeline.length = 0;
    shell.dispatch({ type: 'selectGuild', guild: club, mobile: false });
    expect(shell.state()).toMatchObject({ showFriends: false, direct: { activeConvo: null } });
    shell.dispatch({ type: 'toggleSound' });
    shell.receive(fromBob);
    shell.dispatch({ type: 'toggleSound' });
    shell.receive(fromBob);
    shell.dispatch({ type: 'messageMember', member: bobMember });

    expect(timeline).toEqual([
      'console: Fetching messages for channel: 7',
      '{"type":"FETCH_CHANNEL_MSGS","channelId":7}',
      'console: Fetching members for guild: club-1',
      '{"type":"FETCH_GUILD_MEMBERS","guildId":"club-1"}',
      'message alert: #7 - bob / hey / sound on',
      '{"type":"FETCH_MSGS","withUser":"bob"}',
    ]);
    expect(shell.state().guilds).toMatchObject({ activeGuild: null, activeChannel: null });
    expect(shell.state().direct).toMatchObject({ activeConvo: 'bob', conversations: ['bob'] });
  });

  test('Escape closes the open conversation and nothing else', () => {
    const shell = renderShell();
    shell.dispatch(
      { type: 'chooseConversation', name: 'bob' },
      { type: 'openAddFriend' },
      { type: 'openProfile', sender: 'bob' },
    );
    const sentBefore = shell.sent().length;

    act(() => {
      fireEvent.keyDown(window, { key: 'Enter' });
    });
    expect(shell.state().direct.activeConvo).toBe('bob');
    for (let press = 0; press < 2; press += 1) {
      act(() => {
        fireEvent.keyDown(window, { key: 'Escape' });
      });
      expect(shell.state()).toMatchObject({ addFriendOpen: true, profileUser: 'bob' });
      expect(shell.state().direct).toMatchObject({ activeConvo: null, selectedRecipient: 'bob' });
    }
    expect(shell.sent().length).toBe(sentBefore);
  });

  test.each<{ name: string; inputs: ShellInput[]; state: object; direct?: object; sent: string[] }>([
    {
      name: '"Home" closes the conversation and keeps the friends view wanted',
      inputs: [{ type: 'showFriendsView' }, { type: 'chooseConversation', name: 'bob' }, { type: 'goHome' }],
      state: { showFriends: true },
      direct: { activeConvo: null },
      sent: ['{"type":"GET_PUBLIC_KEY","username":"bob"}', '{"type":"FETCH_MSGS","withUser":"bob"}'],
    },
    {
      name: "the rail's home button leaves the friends view and keeps the conversation",
      inputs: [{ type: 'showFriendsView' }, { type: 'openConversation', name: 'bob' }, { type: 'selectHome' }],
      state: { showFriends: false },
      direct: { activeConvo: 'bob' },
      sent: ['{"type":"GET_PUBLIC_KEY","username":"bob"}', '{"type":"FETCH_MSGS","withUser":"bob"}'],
    },
    {
      name: '"Friends" shows the friends view in place of the conversation',
      inputs: [{ type: 'openConversation', name: 'bob' }, { type: 'showFriendsView' }],
      state: { showFriends: true },
      direct: { activeConvo: null, selectedRecipient: 'bob' },
      sent: ['{"type":"GET_PUBLIC_KEY","username":"bob"}', '{"type":"FETCH_MSGS","withUser":"bob"}'],
    },
    {
      name: 'a conversation chosen on the mobile list opens without being listed',
      inputs: [{ type: 'chooseConversation', name: 'carol' }],
      state: {},
      direct: { activeConvo: 'carol', selectedRecipient: 'carol', conversations: [] },
      sent: ['{"type":"GET_PUBLIC_KEY","username":"carol"}', '{"type":"FETCH_MSGS","withUser":"carol"}'],
    },
    {
      name: 'a blank friend request sends nothing and leaves the dialog open',
      inputs: [{ type: 'openAddFriend' }, { type: 'sendFriendRequest', name: '  ' }],
      state: { addFriendOpen: true },
      sent: [],
    },
    {
      name: 'a friend request goes out trimmed and closes the dialog',
      inputs: [{ type: 'openAddFriend' }, { type: 'sendFriendRequest', name: ' dana ' }],
      state: { addFriendOpen: false },
      sent: ['{"type":"SEND_FRIEND_REQUEST","recipient":"dana"}'],
    },
    {
      name: 'the dialog closes without sending',
      inputs: [{ type: 'openAddFriend' }, { type: 'closeAddFriend' }],
      state: { addFriendOpen: false },
      sent: [],
    },
    {
      name: 'answering and removing send their requests',
      inputs: [
        { type: 'acceptFriendRequest', requestId: 4 },
        { type: 'rejectFriendRequest', requestId: 'r5' },
        { type: 'removeFriend', username: 'bo' },
      ],
      state: {},
      sent: [
        '{"type":"ACCEPT_FRIEND_REQUEST","requestId":4}',
        '{"type":"REJECT_FRIEND_REQUEST","requestId":"r5"}',
        '{"type":"REMOVE_FRIEND","friendUsername":"bo"}',
      ],
    },
    {
      name: "a sender's profile is the user name before the host part",
      inputs: [{ type: 'openProfile', sender: 'bob@relay.example' }],
      state: { profileUser: 'bob' },
      sent: [],
    },
    {
      name: 'the profile closes',
      inputs: [{ type: 'openProfile', sender: 'bob' }, { type: 'closeProfile' }],
      state: { profileUser: null },
      sent: [],
    },
    {
      name: "the settings' operations go out through the guild step",
      inputs: [{ type: 'deleteRole', guildId: 'g1', roleId: 3 }],
      state: {},
      sent: ['{"type":"DELETE_ROLE","guildId":"g1","roleId":3}'],
    },
    {
      name: 'the sound starts on and flips with each press',
      inputs: [{ type: 'toggleSound' }, { type: 'toggleSound' }, { type: 'toggleSound' }],
      state: { soundEnabled: false },
      sent: [],
    },
  ])('$name', ({ inputs, state, direct = {}, sent }) => {
    const shell = renderShell();
    for (const input of inputs) shell.dispatch(input);
    expect(shell.state()).toMatchObject(state);
    expect(shell.state().direct).toMatchObject(direct);
    expect(shell.sent()).toEqual(sent);
  });
});
