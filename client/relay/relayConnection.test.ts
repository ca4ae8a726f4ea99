import { beforeEach, describe, expect, test } from 'vitest';
import { captureConsoleLines } from '../testing/consoleLines';
import { FakeClock } from '../testing/fakeClock';
import { FakeSocket } from '../testing/fakeSocket';
import { RelayConnection, type ConnectionState } from './relayConnection';

const ENDPOINT = 'ws://127.0.0.1:9';

describe('RelayConnection', () => {
  let clock: FakeClock;
  let sockets: FakeSocket[];
  let states: ConnectionState[];
  let lines: unknown[][];
  let connection: RelayConnection;

  const current = (): FakeSocket => {
    const socket = sockets.at(-1);
    if (!socket) throw new Error('no socket was opened');
    return socket;
  };

  beforeEach(() => {
    clock = new FakeClock();
    sockets = [];
    states = [];
    lines = captureConsoleLines();
    connection = new RelayConnection({
      endpoint: ENDPOINT,
      openSocket: (endpoint) => {
        expect(endpoint).toBe(ENDPOINT);
        const socket = new FakeSocket();
        sockets.push(socket);
        return socket;
      },
      clock,
      onChange: (state) => states.push(state),
    });
  });

  test('a relay that refuses is tried again every 3 s, each attempt with the same lines', () => {
    connection.connect();
    for (let attempt = 1; attempt <= 3; attempt += 1) {
      expect(sockets).toHaveLength(attempt);
      lines.length = 0;
      current().emit('error');
      current().emit('close');
      expect(current().closeCalls).toBe(1);
      clock.advance(2999);
      expect(sockets).toHaveLength(attempt);
      clock.advance(1);
      expect(lines).toEqual([
        ['WebSocket Error:', expect.any(Event)],
        ['❌ Disconnected from Relay'],
        ['🔄 Scheduling reconnect in 3s...'],
        ['Attempting to connect to:', ENDPOINT],
      ]);
    }
    expect(states.some((state) => state.connected)).toBe(false);
  });

  test('the new socket is current at once, connected only from its open to its close', () => {
    connection.connect();
    const first = current();
    expect(states.at(-1)).toEqual({ socket: first, connected: false });
    first.emit('open');
    expect(states.at(-1)).toEqual({ socket: first, connected: true });
    expect(lines.at(-1)).toEqual(['✅ Connected to Relay']);
    first.emit('close');
    expect(states.at(-1)).toEqual({ socket: first, connected: false });
    clock.advance(3000);
    expect(states.at(-1)).toEqual({ socket: current(), connected: false });
    expect(current()).not.toBe(first);
    // The dropped socket no longer moves the connection.
    expect((['open', 'close', 'error'] as const).map((type) => first.listenerCount(type))).toEqual([0, 0, 0]);
  });

  test.each([
    { events: ['error', 'close'], pending: 1 },
    { events: ['close', 'close'], pending: 1 },
    { events: ['error', 'close', 'error', 'close'], pending: 1 },
    { events: ['close', 'open'], pending: 0 },
  ] as const)('$events after opening leaves $pending reconnect pending', ({ events, pending }) => {
    connection.connect();
    current().emit('open');
    for (const event of events) current().emit(event);
    expect(clock.pending).toBe(pending);
    clock.advance(10_000);
    expect(sockets).toHaveLength(1 + pending);
  });

  test('discarding cancels the pending reconnect and no attempt follows', () => {
    connection.connect();
    const socket = current();
    socket.emit('close');
    expect(clock.pending).toBe(1);
    connection.discard();
    expect(clock.pending).toBe(0);
    lines.length = 0;
    socket.emit('close');
    clock.advance(60_000);
    expect(sockets).toHaveLength(1);
    expect(lines).toEqual([]);
  });
});
