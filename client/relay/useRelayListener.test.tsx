// @vitest-environment happy-dom
import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, test } from 'vitest';
import { FakeClock } from '../testing/fakeClock';
import { FakeTransport } from '../testing/fakeTransport';
import { RelayLink } from './relayLink';
import { useRelayListener } from './useRelayListener';

interface ProbeProps {
  readonly link: RelayLink;
  readonly view: string;
  readonly seen: string[];
}

const friendEvents = ['FRIEND_ADDED', 'FRIEND_REMOVED'] as const;

// A view whose handler reports which render it came from.
function Probe({ link, view, seen }: ProbeProps) {
  useRelayListener(
    link,
    friendEvents,
    (message) => {
      seen.push(`${view}:${message.type}`);
    },
    'Line:',
  );
  return null;
}

function connectedLink() {
  const transport = new FakeTransport();
  const link = new RelayLink({ endpoint: 'ws://127.0.0.1:9', transport, clock: new FakeClock() });
  link.connect();
  return { link, socket: transport.current };
}

afterEach(cleanup);

describe('useRelayListener', () => {
  test("each frame reaches the handler of the view's latest render", () => {
    const { link, socket } = connectedLink();
    const seen: string[] = [];
    const { rerender } = render(<Probe link={link} view="first" seen={seen} />);
    rerender(<Probe link={link} view="second" seen={seen} />);
    socket.receive('{"type":"FRIEND_ADDED"}');
    expect(seen).toEqual(['second:FRIEND_ADDED']);
  });

  test('moves to the new link when the view is handed one, and leaves when the view goes', () => {
    const [old, replacement] = [connectedLink(), connectedLink()];
    const seen: string[] = [];
    const { rerender, unmount } = render(<Probe link={old.link} view="v" seen={seen} />);
    rerender(<Probe link={replacement.link} view="v" seen={seen} />);
    old.socket.receive('{"type":"FRIEND_ADDED"}');
    replacement.socket.receive('{"type":"FRIEND_REMOVED"}');
    expect(seen).toEqual(['v:FRIEND_REMOVED']);

    unmount();
    replacement.socket.receive('{"type":"FRIEND_ADDED"}');
    expect(seen).toEqual(['v:FRIEND_REMOVED']);
  });
});
