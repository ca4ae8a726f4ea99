// @vitest-environment happy-dom
import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, test } from 'vitest';
import { FakeSocket } from '../testing/fakeSocket';
import { FrameFeed } from './frames';
import { useRelayListener } from './useRelayListener';

interface ProbeProps {
  readonly frames: FrameFeed | null;
  readonly view: string;
  readonly seen: string[];
}

// A view whose handler reports which render it came from.
function Probe({ frames, view, seen }: ProbeProps) {
  useRelayListener(frames, (message) => {
    seen.push(`${view}:${message.type}`);
  });
  return null;
}

afterEach(cleanup);

describe('useRelayListener', () => {
  test("each frame reaches the handler of the view's latest render", () => {
    const ws = new FakeSocket();
    const frames = new FrameFeed(ws);
    const seen: string[] = [];
    const { rerender } = render(<Probe frames={frames} view="first" seen={seen} />);
    rerender(<Probe frames={frames} view="second" seen={seen} />);
    ws.receive('{"type":"FRIEND_ADDED"}');
    expect(seen).toEqual(['second:FRIEND_ADDED']);
    expect(ws.listenerCount('message')).toBe(1);
  });

  test('moves to the new socket when the view is handed one, and leaves when the view goes', () => {
    const [old, replacement] = [new FakeSocket(), new FakeSocket()];
    const seen: string[] = [];
    const { rerender, unmount } = render(<Probe frames={new FrameFeed(old)} view="v" seen={seen} />);
    rerender(<Probe frames={new FrameFeed(replacement)} view="v" seen={seen} />);
    old.receive('{"type":"FRIEND_ADDED"}');
    replacement.receive('{"type":"FRIEND_REMOVED"}');
    expect(seen).toEqual(['v:FRIEND_REMOVED']);
    expect(old.listenerCount('message')).toBe(0);

    unmount();
    replacement.receive('{"type":"FRIEND_ADDED"}');
    expect(seen).toEqual(['v:FRIEND_REMOVED']);
    expect(replacement.listenerCount('message')).toBe(0);
  });
});
