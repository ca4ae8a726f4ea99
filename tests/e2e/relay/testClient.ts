// A relay client for the suites: writes requests with the interface's own builders and reads every
// frame with the interface's own decoders, so a frame the client would drop fails the test.
import { randomBytes } from 'node:crypto';
import { expect } from 'vitest';
import WebSocket from 'ws';
import {
  type RelayMessage,
  type RelayMessageOf,
  type RelayMessageType,
  type RelayRequest,
  receiveFrame,
  relayMessageTypes,
  serialiseRequest,
} from '../../../client/relay/protocol';

const waitTimeoutMs = 10_000;
/** How long a connection must stay silent before "nothing else arrived" is believed. */
export const quietMs = 250;

export { password } from './loadClient';

export interface Closed {
  readonly code: number;
  readonly reason: string;
}

export const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export class TestClient {
  private frames: RelayMessage[] = [];
  private readonly faults: string[] = [];
  private wake: (() => void) | undefined;
  readonly closed: Promise<Closed>;

  private constructor(readonly socket: WebSocket) {
    socket.on('message', (data, isBinary) => {
      // Frames arrive as one Buffer: the socket keeps ws's default binary type.
      const bytes = data as Buffer;
      const outcome = receiveFrame(isBinary ? bytes : bytes.toString(), relayMessageTypes);
      if (outcome.kind === 'message') this.frames.push(outcome.message);
      else this.faults.push(`${outcome.kind}: ${'reason' in outcome ? outcome.reason : ''} ${bytes.toString()}`);
      this.wake?.();
    });
    this.closed = new Promise((resolve) => {
      socket.on('close', (code, reason) => {
        resolve({ code, reason: reason.toString() });
        this.wake?.();
      });
    });
  }

  /**
   * For wss://, `trusted` is the certificate (PEM) to accept the relay's against; `localAddress`
   * is the address to connect from.
   */
  static async connect(url: string, trusted?: string, localAddress?: string): Promise<TestClient> {
    const socket = new WebSocket(url, {
      handshakeTimeout: waitTimeoutMs,
      ...(trusted === undefined ? {} : { ca: trusted }),
      ...(localAddress === undefined ? {} : { localAddress }),
    });
    await new Promise<void>((resolve, reject) => {
      socket.once('open', () => { resolve(); });
      socket.once('error', reject);
    });
    return new TestClient(socket);
  }

  send(request: RelayRequest): void {
    this.sendText(serialiseRequest(request));
  }

  sendText(text: string): void {
    this.socket.send(text);
  }

  /** Waits for the next frame, which must be of `type`. */
  async next<T extends RelayMessageType>(type: T): Promise<RelayMessageOf<T>> {
    await this.waitFor(() => this.frames.length > 0, `a "${type}" frame`);
    const frame = this.frames.shift();
    expect(frame?.type).toBe(type);
    return frame as RelayMessageOf<T>;
  }

  /** Sends `request` and waits for its reply of `type`, which must be the next frame. */
  async ask<T extends RelayMessageType>(request: RelayRequest, type: T): Promise<RelayMessageOf<T>> {
    this.send(request);
    return this.next(type);
  }

  /** Exactly these frames, in order, and nothing more during a quiet period. */
  async expectFrames(...expected: unknown[]): Promise<RelayMessage[]> {
    await this.waitFor(() => this.frames.length >= expected.length, `${String(expected.length)} frames`);
    await sleep(quietMs);
    const received = this.frames;
    this.frames = [];
    expect(this.faults).toEqual([]);
    expect(received).toEqual(expected);
    return received;
  }

  expectNothing(): Promise<RelayMessage[]> {
    return this.expectFrames();
  }

  /** Waits out a quiet period and returns what arrived, whatever it was. */
  async settle(): Promise<RelayMessage[]> {
    await sleep(quietMs);
    return this.drain();
  }

  /** Everything received so far, without waiting. */
  drain(): RelayMessage[] {
    expect(this.faults).toEqual([]);
    return this.frames.splice(0);
  }

  async close(): Promise<Closed> {
    this.socket.close(1000);
    return this.closed;
  }

  private async waitFor(ready: () => boolean, what: string): Promise<void> {
    const deadline = Date.now() + waitTimeoutMs;
    while (!ready()) {
      expect(this.faults).toEqual([]);
      if (this.socket.readyState === WebSocket.CLOSED) throw new Error(`closed while waiting for ${what}`);
      const left = deadline - Date.now();
      if (left <= 0) throw new Error(`timed out waiting for ${what}; have ${JSON.stringify(this.frames)}`);
      await new Promise<void>((resolve) => {
        const timer = setTimeout(resolve, left);
        this.wake = () => {
          clearTimeout(timer);
          resolve();
        };
      });
      this.wake = undefined;
    }
  }
}

export const base64Bytes = (length: number) => randomBytes(length).toString('base64');

export interface Keys {
  readonly publicKey: string;
  readonly encryptedPrivateKey: string;
  readonly keyNonce: string;
}

export const freshKeys = (): Keys => ({
  publicKey: base64Bytes(32),
  encryptedPrivateKey: base64Bytes(48),
  keyNonce: base64Bytes(24),
});
