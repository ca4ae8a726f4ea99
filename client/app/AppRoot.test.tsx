// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';
import { deriveAccountKeys, generateKeyPair, initCrypto, sealSecretKey } from '../identity/crypto';
import { freshKeyStores } from '../testing/testStores';
import { StoresContext } from '../identity/storesContext';
import { type CredentialBackend, loadCredentialStore } from '../platform/credentialStore';
import { showAlert } from '../platform/dialogs';
import { reloadInterface } from '../platform/reload';
import { settings } from '../settings';
import { captureConsoleLines } from '../testing/consoleLines';
import type { FakeSocket } from '../testing/fakeSocket';
import { FakeTransport } from '../testing/fakeTransport';
import { AppRoot } from './AppRoot';
import { SignedInViewsChunk } from './signedInViews';

vi.mock('../platform/dialogs', () => ({ showAlert: vi.fn() }));
vi.mock('../platform/reload', () => ({ reloadInterface: vi.fn() }));

let transport: FakeTransport;
let lines: unknown[][];
let stores: Awaited<ReturnType<typeof freshKeyStores>>;
const views = new SignedInViewsChunk();

beforeAll(async () => {
  await Promise.all([initCrypto(), views.fetch()]);
});
beforeEach(async () => {
  transport = new FakeTransport();
  vi.mocked(showAlert).mockReset();
  vi.mocked(reloadInterface).mockReset();
  lines = captureConsoleLines();
  stores = await freshKeyStores();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const WAITING = 'Connecting to Relay...';
const FETCHES = ['{"type":"FETCH_CONVERSATIONS"}', '{"type":"FETCH_FRIENDS"}', '{"type":"FETCH_GUILDS"}'];
const signedInReply = JSON.stringify({ type: 'LOGIN_SUCCESS', userId: 1, username: 'ada', sessionToken: 'tok' });

function renderRoot(chunk = views) {
  return render(
    <StoresContext value={stores}>
      <AppRoot transport={transport} views={chunk} />
    </StoresContext>,
  );
}

function remember(username: string, password: string) {
  stores.plain.set('autoLoginUsername', username);
  stores.secrets.set('autoLoginPassword', password);
}

// The socket the root opened last.
const relay = (): FakeSocket => transport.current;

function open() {
  act(() => {
    relay().emit('open');
  });
}

function receive(frame: string) {
  act(() => {
    relay().receive(frame);
  });
}

describe('AppRoot', () => {
  test('connects at once and shows the waiting screen whenever the socket is not open', () => {
    renderRoot();
    expect(transport.endpoints).toEqual([settings.relayEndpoint]);
    expect(screen.getByText(WAITING)).toBeDefined();

    open();
    expect(screen.queryByText(WAITING)).toBeNull();
    expect(screen.getByText('Welcome back!')).toBeDefined();

    act(() => {
      relay().emit('close');
    });
    expect(screen.getByText(WAITING)).toBeDefined();
  });

  test('while the stores load, the waiting screen shows and the relay is dialled; signing in waits for them', () => {
    remember('ada', 'pw');
    const loaded = stores;
    const { rerender } = render(
      <StoresContext value={null}>
        <AppRoot transport={transport} views={views} />
      </StoresContext>,
    );
    open();
    expect(screen.getByText(WAITING)).toBeDefined();
    expect(relay().sent).toEqual([]);

    rerender(
      <StoresContext value={loaded}>
        <AppRoot transport={transport} views={views} />
      </StoresContext>,
    );
    expect(transport.sockets).toHaveLength(1);
    expect(relay().sent).toEqual(['{"type":"GET_ACCOUNT_PARAMS","username":"ada"}']);
    expect(screen.getByRole('button', { name: 'Signing in…' })).toBeDefined();
  });

  test('a sign-in before the signed-in views arrive shows the waiting screen until they do', async () => {
    let arrive = () => {};
    const arrived = new Promise<void>((resolve) => {
      arrive = resolve;
    });
    remember('ada', 'pw');
    renderRoot(new SignedInViewsChunk(() => arrived.then(() => views.fetch())));
    open();
    expect(screen.getByRole('button', { name: 'Signing in…' })).toBeDefined();
    receive(signedInReply);
    expect(screen.getByText(WAITING)).toBeDefined();
    expect(relay().sent.slice(1)).toEqual([]);

    arrive();
    expect(await screen.findByRole('button', { name: 'Sign out' })).toBeDefined();
    expect(relay().sent.slice(1)).toEqual(FETCHES);
  });

  test("a bad frame is logged by the root's listener and by the signed-in view's; the next frame is handled", () => {
    remember('ada', 'pw');
    renderRoot();
    open();
    receive(signedInReply);
    lines.length = 0;

    receive('not json');
    expect(lines).toEqual(
      expect.arrayContaining([
        ['Error parsing message:', expect.stringContaining('SyntaxError')],
        ['Failed to parse WebSocket message:', expect.stringContaining('SyntaxError')],
      ]),
    );
    expect(lines).toHaveLength(2);

    receive('{"type":"ALL_CONVERSATIONS","conversations":["bob"]}');
    expect(screen.getByRole('button', { name: /bob/ })).toBeDefined();
  });
});

describe('sign-in', () => {
  test('auto-login when the socket opens; after a reconnection the session resumes and no LOGIN is sent', () => {
    vi.useFakeTimers();
    remember('ada', 'pw');
    renderRoot();
    open();
    const first = relay();
    expect(first.sent).toEqual(['{"type":"GET_ACCOUNT_PARAMS","username":"ada"}']);
    expect(lines).toContainEqual(['Attempting auto-login for:', 'ada']);
    // A relay of the base protocol: the password as before, and no alert for the question it did not know.
    receive('{"type":"ERROR","message":"Unknown request"}');
    expect(first.sent.slice(1)).toEqual(['{"type":"LOGIN","username":"ada","password":"pw"}']);
    expect(showAlert).not.toHaveBeenCalled();

    receive(signedInReply);
    expect(first.sent.slice(2)).toEqual(FETCHES);
    expect(lines).toContainEqual(['Fetching conversations for:', 'ada']);

    act(() => {
      first.emit('close');
      vi.advanceTimersByTime(3000);
    });
    open();
    expect(relay()).not.toBe(first);
    expect(relay().sent).toEqual(['{"type":"RESUME_SESSION","sessionToken":"tok"}']);
    // The signed-in view waits for the relay to take the session back before it asks for anything.
    expect(screen.getByText(WAITING)).toBeDefined();
    receive('{"type":"SESSION_RESUMED","userId":1,"username":"ada","features":["sessionResume"]}');
    expect(relay().sent.slice(1)).toEqual(FETCHES);
    expect(screen.getByRole('button', { name: 'Sign out' })).toBeDefined();
  });

  /** Signed in as "ada" with a session token, then the socket dropped and a new one open. */
  function reconnectedWhileSignedIn() {
    renderRoot();
    open();
    receive(signedInReply);
    act(() => {
      relay().emit('close');
      vi.advanceTimersByTime(3000);
    });
    open();
    expect(relay().sent).toEqual(['{"type":"RESUME_SESSION","sessionToken":"tok"}']);
  }

  test('a relay that resumes without a word: the signed-in view starts after 3 s', () => {
    vi.useFakeTimers();
    reconnectedWhileSignedIn();
    act(() => {
      vi.advanceTimersByTime(2999);
    });
    expect(relay().sent).toHaveLength(1);
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(relay().sent.slice(1)).toEqual(FETCHES);
  });

  test.each([
    {
      name: 'with a remembered login: it signs in again, without an alert',
      remembered: true,
      sent: ['{"type":"GET_ACCOUNT_PARAMS","username":"ada"}'],
      alerts: [],
    },
    {
      name: 'without one: the login screen and one alert',
      remembered: false,
      sent: [],
      alerts: [['Your session has ended. Sign in again.']],
    },
  ])('a refused resumption, $name; the view never asks on a session the relay refused', ({ remembered, sent, alerts }) => {
    vi.useFakeTimers();
    if (remembered) stores.secrets.set('autoLoginPassword', 'pw');
    if (remembered) stores.plain.set('autoLoginUsername', 'ada');
    reconnectedWhileSignedIn();
    receive('{"type":"ERROR","message":"Session expired; sign in again"}');
    expect(relay().sent.slice(1)).toEqual(sent);
    expect(vi.mocked(showAlert).mock.calls).toEqual(alerts);
    expect(screen.getByRole('button', { name: remembered ? 'Signing in…' : 'Log In' })).toBeDefined();
    act(() => {
      vi.advanceTimersByTime(3000);
    });
    expect(relay().sent.filter((text) => text.includes('FETCH'))).toEqual([]);
  });

  test('a relay silent for 3 s gets the password login; an attempt whose socket closed sends nothing more', () => {
    vi.useFakeTimers();
    remember('ada', 'pw');
    renderRoot();
    open();
    act(() => {
      vi.advanceTimersByTime(2999);
    });
    expect(relay().sent).toEqual(['{"type":"GET_ACCOUNT_PARAMS","username":"ada"}']);
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(relay().sent.at(-1)).toBe('{"type":"LOGIN","username":"ada","password":"pw"}');

    act(() => {
      relay().emit('close');
      vi.advanceTimersByTime(3000);
    });
    open();
    expect(relay().sent).toEqual(['{"type":"GET_ACCOUNT_PARAMS","username":"ada"}']);
    // This socket closes before its wait runs out, which happens as the next one is made.
    act(() => {
      relay().emit('close');
    });
    act(() => {
      vi.advanceTimersByTime(3000);
    });
    expect(transport.sockets.map((socket) => socket.sent.length)).toEqual([2, 1, 0]);
    expect(vi.mocked(showAlert).mock.calls).toEqual([]);
  });

  test('a version-2 account signs in with the derived key alone and stores the key it opens', async () => {
    const own = generateKeyPair();
    const params = { salt: 'q3A1w7XssFDZYg69WhrSbQ==', opsLimit: 1, memLimit: 8192 };
    const { authKey, wrapKey } = deriveAccountKeys('pw', params);
    remember('ada', 'pw');
    renderRoot();
    open();
    receive(JSON.stringify({ type: 'ACCOUNT_PARAMS', username: 'ada', version: 2, ...params }));
    await vi.waitFor(() => {
      expect(relay().sent.at(-1)).toBe(JSON.stringify({ type: 'LOGIN_V2', username: 'ada', authKey }));
    });
    const sealed = sealSecretKey(own.secretKey, own.publicKey, wrapKey);
    receive(JSON.stringify({ ...JSON.parse(signedInReply), publicKey: own.publicKey, ...sealed }));
    expect(stores.secrets.get('secretKey')).toBe(own.secretKey);
    expect(stores.plain.get('publicKey')).toBe(own.publicKey);
    expect(screen.getByRole('button', { name: 'Sign out' })).toBeDefined();
    expect(relay().sent.join()).not.toContain('"pw"');
  });

  test('nothing is sent without both remembered entries', () => {
    stores.plain.set('autoLoginUsername', 'ada');
    renderRoot();
    open();
    expect(relay().sent).toEqual([]);
  });

  test('a login is remembered once it has signed in; sign-out forgets it, keeps the keys and reloads', async () => {
    stores.plain.set('publicKey', 'pk');
    stores.secrets.set('secretKey', 'sk');
    renderRoot();
    open();
    fireEvent.change(screen.getByLabelText('Username'), { target: { value: ' ada ' } });
    fireEvent.change(screen.getByLabelText('Password'), { target: { value: 'pw' } });
    fireEvent.click(screen.getByRole('button', { name: 'Log In' }));
    expect(relay().sent).toEqual(['{"type":"GET_ACCOUNT_PARAMS","username":" ada "}']);
    expect(screen.getByRole('button', { name: 'Signing in…' })).toHaveProperty('disabled', true);
    receive('{"type":"ERROR","message":"Unknown request"}');
    expect([stores.plain.get('autoLoginUsername'), stores.secrets.get('autoLoginPassword')]).toEqual([null, null]);

    receive(signedInReply);
    expect(stores.plain.get('autoLoginUsername')).toBe(' ada ');
    expect(stores.secrets.get('autoLoginPassword')).toBe('pw');
    relay().sent.length = 0;
    fireEvent.click(screen.getByRole('button', { name: 'Sign out' }));
    expect(relay().sent).toEqual(['{"type":"END_SESSION","sessionToken":"tok"}']);
    expect(stores.plain.get('autoLoginUsername')).toBeNull();
    expect(stores.secrets.get('autoLoginPassword')).toBeNull();
    expect([stores.plain.get('publicKey'), stores.secrets.get('secretKey')]).toEqual(['pk', 'sk']);
    expect(stores.plain.get('username')).toBe(' ada ');
    await vi.waitFor(() => {
      expect(reloadInterface).toHaveBeenCalledOnce();
    });
    expect(showAlert).not.toHaveBeenCalled();
  });

  test('a sign-out whose removal the keyring refuses says so, and reloads all the same', async () => {
    const refusing: CredentialBackend = {
      load: () => Promise.resolve({ autoLoginPassword: 'pw' }),
      write: () => Promise.reject(new Error('the keyring is locked')),
    };
    stores = { plain: stores.plain, secrets: await loadCredentialStore(refusing) };
    stores.plain.set('autoLoginUsername', 'ada');
    renderRoot();
    open();
    receive(signedInReply);
    fireEvent.click(screen.getByRole('button', { name: 'Sign out' }));
    await vi.waitFor(() => {
      expect(reloadInterface).toHaveBeenCalledOnce();
    });
    expect(vi.mocked(showAlert).mock.calls).toEqual([[expect.stringContaining('could not be removed from the keyring')]]);
    // The next start finishes the removal.
    expect(stores.plain.get('passwordToForget')).toBe('1');
  });

  test('a submission on a socket that is closing sends nothing and remembers nothing', () => {
    renderRoot();
    open();
    fireEvent.change(screen.getByLabelText('Username'), { target: { value: 'ada' } });
    fireEvent.change(screen.getByLabelText('Password'), { target: { value: 'pw' } });
    // An error closes the socket at once; the screen changes only when the close is reported.
    relay().emit('error');
    fireEvent.click(screen.getByRole('button', { name: 'Log In' }));
    expect(showAlert).toHaveBeenCalledExactlyOnceWith('Not connected to server');
    expect(relay().sent).toEqual([]);
    expect([stores.plain.get('username'), stores.plain.get('autoLoginUsername')]).toEqual(['ada', null]);
  });

  test('unsent drafts outlive a reconnection, the composer’s included, and go with sign-out', () => {
    vi.useFakeTimers();
    const signedInAgain = () => {
      receive('{"type":"SESSION_RESUMED","userId":1,"username":"ada"}');
      receive('{"type":"ALL_CONVERSATIONS","conversations":["bob","cy"]}');
    };
    const composeTo = (peer: string, text?: string) => {
      fireEvent.click(screen.getByRole('button', { name: new RegExp(peer) }));
      const composer = screen.getByLabelText('Message');
      if (text !== undefined) fireEvent.change(composer, { target: { value: text } });
      return composer;
    };
    reconnectedWhileSignedIn();
    signedInAgain();
    composeTo('bob', 'half a thought');
    composeTo('cy', 'still typing');

    act(() => {
      relay().emit('close');
      vi.advanceTimersByTime(3000);
    });
    open();
    signedInAgain();
    expect(composeTo('bob')).toHaveProperty('value', 'half a thought');
    expect(composeTo('cy')).toHaveProperty('value', 'still typing');

    fireEvent.click(screen.getByRole('button', { name: 'Sign out' }));
    receive(signedInReply);
    receive('{"type":"ALL_CONVERSATIONS","conversations":["bob","cy"]}');
    expect(composeTo('bob')).toHaveProperty('value', '');
  });

  test('an ERROR while signed in raises the root alert and the signed-in view alert', () => {
    remember('ada', 'pw');
    renderRoot();
    open();
    receive(signedInReply);
    receive('{"type":"ERROR","message":"Guild not found"}');
    expect(vi.mocked(showAlert).mock.calls.flat().sort()).toEqual(['Error: Guild not found', 'Guild not found']);
  });
});
