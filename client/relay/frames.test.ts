import { describe, expect, test, vi } from 'vitest';
import { captureConsoleLines } from '../testing/consoleLines';
import { FakeSocket } from '../testing/fakeSocket';
import { FrameFeed } from './frames';
import { rootMessageTypes, shellMessageTypes } from './protocol';
import { messageVectors } from '../testing/testVectors';

describe('FrameFeed', () => {
  test.each([
    ['a handled message arrives checked', '{"type":"ERROR","message":"taken","extra":1}', [{ type: 'ERROR', message: 'taken' }], 0],
    ['a type this listener does not handle is ignored', '{"type":"FRIEND_ADDED"}', [], 0],
    ['a value without a text type is ignored', '[{"type":"ERROR","message":"x"}]', [], 0],
    ['text that is not JSON is logged and dropped', '{"type":', [], 1],
    ['a message without a field it needs is logged and dropped', '{"type":"ERROR"}', [], 1],
    ['a binary frame is logged and dropped', new ArrayBuffer(4), [], 1],
  ])('%s', (_, data, delivered, logged) => {
    const lines = captureConsoleLines();
    const socket = new FakeSocket();
    const deliver = vi.fn();
    new FrameFeed(socket).listen(rootMessageTypes, deliver, 'Line:');
    socket.receive(data);
    expect(deliver.mock.calls.map(([message]: unknown[]) => message)).toEqual(delivered);
    expect(lines.filter(([line]) => line === 'Line:')).toHaveLength(logged);
  });

  test('reads each frame once for all its listeners, and holds the socket only while listened to', () => {
    const socket = new FakeSocket();
    const frames = new FrameFeed(socket);
    const parse = vi.spyOn(JSON, 'parse');
    const [root, shell] = [vi.fn(), vi.fn()];
    const stopRoot = frames.listen(rootMessageTypes, root, 'Root:');
    const stopShell = frames.listen(shellMessageTypes, shell, 'Shell:');
    socket.receive('{"type":"ERROR","message":"taken"}');
    expect(parse).toHaveBeenCalledTimes(1);
    expect([root.mock.calls.length, shell.mock.calls.length]).toEqual([1, 1]);
    expect(socket.listenerCount('message')).toBe(1);
    stopRoot();
    stopShell();
    expect(socket.listenerCount('message')).toBe(0);
  });
});

describe('a frame the listeners cannot use', () => {
  const { cases } = messageVectors();
  const dropped = cases.filter(({ outcome }) => outcome === 'invalid' || outcome === 'unparsable');

  // The handlers are the only way a frame changes client state; a dropped frame reaches neither.
  test.each(dropped)('reaches no handler and is logged: $name', ({ text }) => {
    const lines = captureConsoleLines();
    const socket = new FakeSocket();
    const [rootHandler, shellHandler] = [vi.fn(), vi.fn()];
    const frames = new FrameFeed(socket);
    frames.listen(rootMessageTypes, rootHandler, 'Error parsing message:');
    frames.listen(shellMessageTypes, shellHandler, 'Failed to parse WebSocket message:');
    socket.receive(text);
    expect(rootHandler).not.toHaveBeenCalled();
    expect(shellHandler).not.toHaveBeenCalled();
    expect(lines.length).toBeGreaterThan(0);
  });
});
