import { beforeEach, describe, expect, test, vi } from 'vitest';
import { captureConsoleLines } from '../testing/consoleLines';
import { FakeClock } from '../testing/fakeClock';
import { FakeTransport } from '../testing/fakeTransport';
import { type LinkStatus, RelayLink } from './relayLink';

const ENDPOINT = 'ws://127.0.0.1:9';

describe('RelayLink', () => {
  let clock: FakeClock;
  let transport: FakeTransport;
  let statuses: LinkStatus[];
  let lines: unknown[][];
  let link: RelayLink;

  beforeEach(() => {
    clock = new FakeClock();
    transport = new FakeTransport();
    statuses = [];
    lines = captureConsoleLines();
    link = new RelayLink({ endpoint: ENDPOINT, transport, clock });
    link.subscribe(() => {
      statuses.push(link.status);
    });
  });

  test('a relay that refuses is tried again every 3 s, each attempt with the same lines', () => {
    link.connect();
    for (let attempt = 1; attempt <= 3; attempt += 1) {
      expect(transport.sockets).toHaveLength(attempt);
      lines.length = 0;
      transport.current.emit('error');
      transport.current.emit('close');
      expect(transport.current.closeCalls).toBe(1);
      clock.advance(2999);
      expect(transport.sockets).toHaveLength(attempt);
      clock.advance(1);
      expect(lines).toEqual([
        ['WebSocket Error:', expect.any(Event)],
        ['❌ Disconnected from Relay'],
        ['🔄 Scheduling reconnect in 3s...'],
        ['Attempting to connect to:', ENDPOINT],
      ]);
    }
    expect(transport.endpoints).toEqual(Array(4).fill(ENDPOINT));
    expect(statuses.some((status) => status.connected)).toBe(false);
  });

  test('each new socket counts at once, and is connected only from its open to its close', () => {
    link.connect();
    const first = transport.current;
    expect(statuses.at(-1)).toEqual({ connected: false, socketCount: 1 });
    first.emit('open');
    expect(statuses.at(-1)).toEqual({ connected: true, socketCount: 1 });
    expect(lines.at(-1)).toEqual(['✅ Connected to Relay']);
    first.emit('close');
    expect(statuses.at(-1)).toEqual({ connected: false, socketCount: 1 });
    clock.advance(3000);
    expect(statuses.at(-1)).toEqual({ connected: false, socketCount: 2 });
    expect(transport.current).not.toBe(first);
    // The dropped socket no longer moves the link.
    const events = ['open', 'close', 'error', 'message'] as const;
    expect(events.map((type) => first.listenerCount(type))).toEqual([0, 0, 0, 0]);
  });

  test.each([
    { events: ['error', 'close'], pending: 1 },
    { events: ['close', 'close'], pending: 1 },
    { events: ['error', 'close', 'error', 'close'], pending: 1 },
    { events: ['close', 'open'], pending: 0 },
  ] as const)('$events after opening leaves $pending reconnect pending', ({ events, pending }) => {
    link.connect();
    transport.current.emit('open');
    for (const event of events) transport.current.emit(event);
    expect(clock.pending).toBe(pending);
    clock.advance(10_000);
    expect(transport.sockets).toHaveLength(1 + pending);
  });

  test('discarding cancels the pending reconnect and no attempt follows', () => {
    link.connect();
    const socket = transport.current;
    socket.emit('close');
    expect(clock.pending).toBe(1);
    link.discard();
    expect(clock.pending).toBe(0);
    lines.length = 0;
    socket.emit('close');
    clock.advance(60_000);
    expect(transport.sockets).toHaveLength(1);
    expect(lines).toEqual([]);
  });

  test('a request goes out in its wire form only while the current socket is open', () => {
    const request = { type: 'FETCH_MSGS', withUser: 'bob' } as const;
    expect(link.send(request)).toBe(false);
    link.connect();
    expect(link.send(request)).toBe(false);
    transport.current.emit('open');
    expect(link.send(request)).toBe(true);
    expect(transport.current.sent).toEqual(['{"type":"FETCH_MSGS","withUser":"bob"}']);
    // An error closes the socket at once, before its close is reported.
    transport.current.emit('error');
    expect(link.status.connected).toBe(true);
    expect(link.send(request)).toBe(false);
    expect(transport.current.sent).toHaveLength(1);
  });

  test('listeners hear the frames of every socket to come, and none of a dropped one', () => {
    const deliver = vi.fn();
    link.listen(['FRIEND_ADDED', 'FRIEND_REMOVED'], deliver, 'Line:');
    link.connect();
    const first = transport.current;
    first.receive('{"type":"FRIEND_ADDED"}');
    first.emit('close');
    clock.advance(3000);
    first.receive('{"type":"FRIEND_ADDED"}');
    transport.current.receive('{"type":"FRIEND_REMOVED"}');
    expect(deliver.mock.calls).toEqual([[{ type: 'FRIEND_ADDED' }], [{ type: 'FRIEND_REMOVED' }]]);
  });
});
