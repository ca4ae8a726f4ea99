// Carries a page's relay sockets to the test relay and records every frame on the way, whatever
// endpoint the bundle was built with. Playwright's connectToServer can only dial the page's own
// URL, so the test process holds the relay side itself.
import type { Page, WebSocketRoute } from 'playwright-core';
import WebSocket from 'ws';

/** One frame as the page saw it: `sent` by the page, or `received` from the relay. */
export interface Frame {
  /** Which of the page's connections carried it: 0 for the first, counting across reloads. */
  readonly connection: number;
  readonly direction: 'sent' | 'received';
  readonly text: string;
  /** When the test process saw it, in milliseconds of `performance.now()`. */
  readonly at: number;
}

// Code 1006: the connection ended without a close frame, as after a network loss or refusal.
const ABNORMAL_CLOSURE = 1006;

/** Whether new connections reach the relay; shared by every routed page of a suite. */
export interface RelayReach {
  readonly url: string;
  down: boolean;
  /**
   * Answers a frame the page sends in the relay's place when it returns text, which the page then
   * receives; the relay never sees that frame. Left out, every frame goes to the relay.
   */
  answer?: (text: string) => string | undefined;
}

interface LiveConnection {
  readonly page: WebSocketRoute;
  readonly relay: WebSocket;
  /** Its number in `Frame.connection`. */
  readonly connection: number;
}

export class RelayRoute {
  readonly frames: Frame[] = [];
  private connections = 0;
  private live: LiveConnection | null = null;

  private constructor(private readonly reach: RelayReach) {}

  static async install(page: Page, reach: RelayReach): Promise<RelayRoute> {
    const route = new RelayRoute(reach);
    await page.routeWebSocket(
      () => true,
      (socket) => route.connect(socket),
    );
    return route;
  }

  /** Ends the open connection as a network loss would: neither side gets a close frame. */
  async drop(): Promise<void> {
    const live = this.live;
    this.live = null;
    if (live === null) return;
    live.relay.terminate();
    await live.page.close({ code: ABNORMAL_CLOSURE });
  }

  /**
   * Hands `text` to the page on the open connection as if the relay had sent it, and records it
   * as received; the relay never sees it. Throws when no connection is open.
   */
  deliver(text: string): void {
    if (this.live === null) throw new Error('No relay connection is open to deliver a frame on');
    this.frames.push({ connection: this.live.connection, direction: 'received', text, at: performance.now() });
    this.live.page.send(text);
  }

  /** Closes the relay side of the open connection, so neither test nor page leaks it. */
  close(): void {
    this.live?.relay.terminate();
    this.live = null;
  }

  // The page's socket opens only once this returns, so it opens when the relay answered.
  private async connect(page: WebSocketRoute): Promise<void> {
    const connection = this.connections++;
    let relay: WebSocket | null = null;
    const pageSide = { closed: false };
    // The page closed its socket or went away with its document, perhaps before the relay answered.
    page.onClose(() => {
      pageSide.closed = true;
      relay?.close();
    });
    relay = this.reach.down ? null : await open(this.reach.url);
    if (relay === null) {
      await page.close({ code: ABNORMAL_CLOSURE });
      return;
    }
    if (pageSide.closed) {
      relay.close();
      return;
    }

    const live = { page, relay, connection };
    this.live = live;
    const record = (direction: Frame['direction'], text: string) => {
      this.frames.push({ connection, direction, text, at: performance.now() });
    };
    page.onMessage((message) => {
      const text = message.toString();
      record('sent', text);
      const answer = this.reach.answer?.(text);
      if (answer === undefined) {
        live.relay.send(text);
        return;
      }
      record('received', answer);
      page.send(answer);
    });
    relay.on('message', (data: Buffer) => {
      const text = data.toString('utf8');
      record('received', text);
      page.send(text);
    });
    relay.on('close', (code: number, reason: Buffer) => {
      if (this.live === live) this.live = null;
      void page.close({ code, reason: reason.toString() });
    });
  }
}

/** A connection to `url` once it is open, or null when it cannot be made. */
function open(url: string): Promise<WebSocket | null> {
  return new Promise((resolve) => {
    const socket = new WebSocket(url, { handshakeTimeout: 10_000 });
    socket.once('open', () => {
      resolve(socket);
    });
    // Stays on: a later error (a reset) is followed by 'close', which is where it is handled.
    socket.on('error', () => {
      resolve(null);
    });
  });
}
