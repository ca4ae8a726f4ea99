// @vitest-environment happy-dom
import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { openRelaySocket } from '../platform/socket';
import { settings } from '../settings';
import { captureConsoleLines } from '../testing/consoleLines';
import { FakeSocket } from '../testing/fakeSocket';
import { AppRoot } from './AppRoot';
import { useRelayListener } from './useRelayListener';

vi.mock('../platform/socket', () => ({ openRelaySocket: vi.fn() }));

let relay: FakeSocket;
let lines: unknown[][];

beforeEach(() => {
  relay = new FakeSocket();
  vi.mocked(openRelaySocket).mockReset().mockReturnValue(relay);
  lines = captureConsoleLines();
});
afterEach(cleanup);

const WAITING = 'Connecting to Relay...';

describe('AppRoot', () => {
  test('connects at once and shows the waiting screen whenever the socket is not open', () => {
    render(<AppRoot />);
    expect(openRelaySocket).toHaveBeenCalledExactlyOnceWith(settings.relayEndpoint);
    expect(screen.getByText(WAITING)).toBeDefined();

    act(() => {
      relay.emit('open');
    });
    expect(screen.queryByText(WAITING)).toBeNull();

    act(() => {
      relay.emit('close');
    });
    expect(screen.getByText(WAITING)).toBeDefined();
  });

  test("a bad frame is logged by the root's listener and by a view's own; the next frame is handled", () => {
    const seen: string[] = [];
    function SignedInView() {
      useRelayListener(relay, (message) => {
        if (message.type === 'FRIEND_REMOVED') throw new Error('handler failed');
        seen.push(message.type);
      });
      return null;
    }
    render(
      <>
        <AppRoot />
        <SignedInView />
      </>,
    );
    lines.length = 0;

    relay.receive('not json');
    expect(lines).toEqual(
      expect.arrayContaining([
        ['Error parsing message:', expect.stringContaining('SyntaxError')],
        ['Failed to parse WebSocket message:', expect.stringContaining('SyntaxError')],
      ]),
    );
    expect(lines).toHaveLength(2);

    lines.length = 0;
    relay.receive('{"type":"FRIEND_REMOVED"}');
    relay.receive('{"type":"FRIEND_ADDED"}');
    expect(lines).toEqual([['Failed to parse WebSocket message:', new Error('handler failed')]]);
    expect(seen).toEqual(['FRIEND_ADDED']);
  });
});
