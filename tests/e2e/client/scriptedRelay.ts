// A relay in the middle: a page's sockets pass through the test process to the real relay, and the
// test's script may rewrite or hold frames on their way to the page, or add frames of its own, as
// a relay that turned against its users could.
import type { Page, WebSocketRoute } from 'playwright-core';
import WebSocket from 'ws';

/** A relay message or request, parsed. */
export type WireFrame = Readonly<Record<string, unknown>> & { readonly type: string };

/**
 * What becomes of a frame from the relay: `undefined` passes it on as it came, a frame goes in its
 * place, `null` holds it back until `release`.
 */
export type Script = (frame: WireFrame) => WireFrame | null | undefined;

const parse = (text: string) => JSON.parse(text) as WireFrame;

interface Live {
  readonly page: WebSocketRoute;
  readonly relay: WebSocket;
}

export class ScriptedRelay {
  /** Every request the page sent through here, in order. */
  readonly sent: WireFrame[] = [];
  private script: Script = () => undefined;
  private readonly held: string[] = [];
  private live: Live | null = null;

  private constructor(private readonly relayUrl: string) {}

  /**
   * Routes the page's sockets through a new scripted relay and reloads the page, so that its
   * connection from then on is this one. Routes of a page are tried newest first, so this one
   * takes over from whatever routed the page before.
   */
  static async takeOver(page: Page, relayUrl: string): Promise<ScriptedRelay> {
    const scripted = new ScriptedRelay(relayUrl);
    await page.routeWebSocket(
      () => true,
      (socket) => scripted.connect(socket),
    );
    await page.reload();
    return scripted;
  }

  /** From now on frames from the relay go through `script`. */
  play(script: Script): void {
    this.script = script;
  }

  /** Hands the page the frames held back, in order, and lets later ones pass. */
  release(): void {
    this.script = () => undefined;
    for (const text of this.held.splice(0)) this.toPage(text);
  }

  /** Hands the page `frame` as if the relay had sent it. */
  inject(frame: WireFrame): void {
    this.toPage(JSON.stringify(frame));
  }

  /** The requests of `type` the page sent, in order. */
  sentOfType(type: string): WireFrame[] {
    return this.sent.filter((frame) => frame.type === type);
  }

  close(): void {
    this.live?.relay.terminate();
    this.live = null;
  }

  private toPage(text: string): void {
    if (this.live === null) throw new Error('No relay connection is open to deliver a frame on');
    this.live.page.send(text);
  }

  // The page's socket opens once this returns, so it opens when the relay has answered.
  private async connect(page: WebSocketRoute): Promise<void> {
    const relay = new WebSocket(this.relayUrl);
    await new Promise((resolve, reject) => {
      relay.once('open', resolve);
      relay.once('error', reject);
    });
    const live = { page, relay };
    this.live = live;
    page.onMessage((message) => {
      const text = message.toString();
      this.sent.push(parse(text));
      relay.send(text);
    });
    page.onClose(() => {
      relay.close();
    });
    relay.on('message', (data: Buffer) => {
      const text = data.toString('utf8');
      const outcome = this.script(parse(text));
      if (outcome === null) this.held.push(text);
      else page.send(outcome === undefined ? text : JSON.stringify(outcome));
    });
    relay.on('close', () => {
      if (this.live === live) this.live = null;
      void page.close();
    });
  }
}
