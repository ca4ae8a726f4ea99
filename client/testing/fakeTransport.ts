import type { RelayTransport } from '../platform/socket';
import { FakeSocket } from './fakeSocket';

/** A transport whose sockets the test drives; it keeps every socket it opened, and to where. */
export class FakeTransport implements RelayTransport {
  readonly endpoints: string[] = [];
  readonly sockets: FakeSocket[] = [];

  open(endpoint: string): FakeSocket {
    const socket = new FakeSocket();
    this.endpoints.push(endpoint);
    this.sockets.push(socket);
    return socket;
  }

  /** The socket opened last. */
  get current(): FakeSocket {
    const socket = this.sockets.at(-1);
    if (socket === undefined) throw new Error('no socket was opened');
    return socket;
  }
}
