// A bare relay connection for load and attack drivers, which run inside the suites and in bench/
// alike (so nothing here needs the test runner). Every frame's type is read from its head alone:
// the relay writes "type" first, and a driver taking thousands of large replies a second must not
// spend the machine's cores parsing them. Only the replies a caller waits for are decoded, with
// the interface's own decoders.
import WebSocket from 'ws';
import {
  type RelayMessageOf,
  type RelayMessageType,
  type RelayRequest,
  receiveFrame,
  serialiseRequest,
} from '../../../client/relay/protocol';
import { waitTimeoutMs } from './within';

export const password = 'correct horse battery staple';

/** A frame's type, and an ERROR's message. */
export type FrameListener = (type: string, error?: string) => void;

interface Waiter {
  readonly type: RelayMessageType;
  readonly resolve: (text: string) => void;
  readonly reject: (error: Error) => void;
}

const typeAtHead = /^\{"type":"([A-Z_]+)"/;

export class LoadClient {
  private readonly waiters: Waiter[] = [];
  private readonly listeners: FrameListener[] = [];
  /** The close code, once the connection has ended. */
  readonly closed: Promise<number>;

  private constructor(private readonly socket: WebSocket) {
    socket.on('message', (data) => { this.receive(data as Buffer); });
    this.closed = new Promise((resolve) => {
      socket.on('close', (code) => {
        for (const waiter of this.waiters.splice(0)) waiter.reject(new Error(`closed (${String(code)})`));
        resolve(code);
      });
    });
  }

  /** Opens a connection from `localAddress` (another loopback address, say); rejects when refused. */
  static connect(url: string, localAddress?: string): Promise<LoadClient> {
    const socket = new WebSocket(url, {
      perMessageDeflate: false,
      skipUTF8Validation: true,
      handshakeTimeout: waitTimeoutMs,
      ...(localAddress === undefined ? {} : { localAddress }),
    });
    // A refused connection may report an error after the handshake has failed; it is the close that counts.
    socket.on('error', () => undefined);
    return new Promise((resolve, reject) => {
      socket.once('open', () => { resolve(new LoadClient(socket)); });
      socket.once('close', (code) => { reject(new Error(`connection refused (${String(code)})`)); });
    });
  }

  send(request: RelayRequest): void {
    this.socket.send(serialiseRequest(request));
  }

  /** Hears the type of every frame that arrives. */
  listen(listener: FrameListener): void {
    this.listeners.push(listener);
  }

  /**
   * Sends `request` and resolves with the next frame of `type`, skipping events; an ERROR rejects
   * unless `type` is 'ERROR'.
   */
  async ask<T extends RelayMessageType>(request: RelayRequest, type: T): Promise<RelayMessageOf<T>> {
    const reply = this.next(type);
    this.send(request);
    return reply;
  }

  /** The next frame of `type`; ask for it before it can arrive. */
  async next<T extends RelayMessageType>(type: T): Promise<RelayMessageOf<T>> {
    let timer: NodeJS.Timeout | undefined;
    const text = await new Promise<string>((resolve, reject) => {
      const waiter = { type, resolve, reject };
      this.waiters.push(waiter);
      timer = setTimeout(() => {
        this.waiters.splice(this.waiters.indexOf(waiter), 1);
        reject(new Error(`timed out waiting for "${type}"`));
      }, waitTimeoutMs);
    }).finally(() => { clearTimeout(timer); });
    const outcome = receiveFrame(text, [type]);
    if (outcome.kind !== 'message') throw new Error(`"${type}" the interface would drop: ${text.slice(0, 200)}`);
    return outcome.message;
  }

  /** Stops reading: what the relay sends piles up in the kernel and then in the relay. */
  pause(): void {
    this.socket.pause();
  }

  /** Closes with 1000 and waits for the relay's answer. */
  async close(): Promise<number> {
    this.socket.close(1000);
    return this.closed;
  }

  /** Drops the connection without a closing handshake, which a paused reader would never read. */
  terminate(): void {
    this.socket.terminate();
  }

  private receive(data: Buffer): void {
    const type = typeAtHead.exec(data.subarray(0, 48).toString('latin1'))?.[1] ?? '';
    const error = type === 'ERROR' ? errorMessage(data.toString()) : undefined;
    for (const listener of this.listeners) listener(type, error);
    const waiting = this.waiters.findIndex((waiter) => waiter.type === type || type === 'ERROR');
    const [waiter] = waiting < 0 ? [] : this.waiters.splice(waiting, 1);
    if (waiter === undefined) return;
    if (type === 'ERROR' && waiter.type !== 'ERROR') waiter.reject(new Error(`ERROR: ${error ?? ''}`));
    else waiter.resolve(data.toString());
  }
}

function errorMessage(text: string): string {
  const frame: unknown = JSON.parse(text);
  const message = typeof frame === 'object' && frame !== null && 'message' in frame ? frame.message : undefined;
  return typeof message === 'string' ? message : text;
}
