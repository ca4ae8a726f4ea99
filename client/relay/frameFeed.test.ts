import { describe, expect, test, vi } from 'vitest';
import { captureConsoleLines } from '../testing/consoleLines';
import { messageVectors } from '../testing/testVectors';
import { FrameFeed } from './frameFeed';
import { relayMessageTypes } from './protocol';

const errorsOnly = ['ERROR'] as const;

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
    const deliver = vi.fn();
    const frames = new FrameFeed();
    frames.listen(errorsOnly, deliver, 'Line:');
    frames.receive(data);
    expect(deliver.mock.calls.map(([message]: unknown[]) => message)).toEqual(delivered);
    expect(lines.filter(([line]) => line === 'Line:')).toHaveLength(logged);
  });

  test('reads each frame once for all its listeners, and not at all while nobody listens', () => {
    const frames = new FrameFeed();
    const parse = vi.spyOn(JSON, 'parse');
    frames.receive('{"type":"ERROR","message":"unheard"}');
    expect(parse).not.toHaveBeenCalled();

    const [root, shell] = [vi.fn(), vi.fn()];
    const stopRoot = frames.listen(errorsOnly, root, 'Root:');
    frames.listen(relayMessageTypes, shell, 'Shell:');
    frames.receive('{"type":"ERROR","message":"taken"}');
    expect(parse).toHaveBeenCalledTimes(1);
    expect([root.mock.calls.length, shell.mock.calls.length]).toEqual([1, 1]);

    stopRoot();
    frames.receive('{"type":"ERROR","message":"again"}');
    expect([root.mock.calls.length, shell.mock.calls.length]).toEqual([1, 2]);
  });

  test("a handler that throws is logged after its own line; the other listeners and the next frame are handled", () => {
    const lines = captureConsoleLines();
    const frames = new FrameFeed();
    const seen: string[] = [];
    frames.listen(
      relayMessageTypes,
      (message) => {
        if (message.type === 'FRIEND_REMOVED') throw new Error('handler failed');
        seen.push(message.type);
      },
      'Failed to parse WebSocket message:',
    );
    const other = vi.fn();
    frames.listen(relayMessageTypes, other, 'Other:');
    frames.receive('{"type":"FRIEND_REMOVED"}');
    frames.receive('{"type":"FRIEND_ADDED"}');
    expect(lines).toEqual([['Failed to parse WebSocket message:', new Error('handler failed')]]);
    expect(seen).toEqual(['FRIEND_ADDED']);
    expect(other).toHaveBeenCalledTimes(2);
  });
});

describe('a frame the listeners cannot use', () => {
  const { cases } = messageVectors();
  const dropped = cases.filter(({ outcome }) => outcome === 'invalid' || outcome === 'unparsable');

  // The handlers are the only way a frame changes client state; a dropped frame reaches neither.
  test.each(dropped)('reaches no handler and is logged: $name', ({ text }) => {
    const lines = captureConsoleLines();
    const [rootHandler, shellHandler] = [vi.fn(), vi.fn()];
    const frames = new FrameFeed();
    frames.listen(errorsOnly, rootHandler, 'Error parsing message:');
    frames.listen(relayMessageTypes, shellHandler, 'Failed to parse WebSocket message:');
    frames.receive(text);
    expect(rootHandler).not.toHaveBeenCalled();
    expect(shellHandler).not.toHaveBeenCalled();
    expect(lines.length).toBeGreaterThan(0);
  });
});
