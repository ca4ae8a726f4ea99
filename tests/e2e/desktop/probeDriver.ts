// The other end of the probe page's driver socket: sends the page commands and collects its
// answers. It also serves the probe page itself over http, so the page can be shown from an origin
// other than the bundle's.
import { readFile } from 'node:fs/promises';
import { createServer, type Server } from 'node:http';

import { type WebSocket, WebSocketServer } from 'ws';

import { waitFor } from './wait.ts';

export const driverPort = 8790; // the port the probe page dials
export const driverPageUrl = `http://127.0.0.1:${String(driverPort)}/`;
const probePage = new URL('../../../host/shell/tests/host_probe/index.html', import.meta.url);

/** What the page's handler call came to: a value (with its JavaScript type) or an error message. */
export type Answer = { type: string; value?: unknown } | { error: string };

export class ProbeDriver {
  private readonly pages: WebSocket[] = [];
  private readonly answers = new Map<number, Answer>();
  private nextId = 0;

  private constructor(
    private readonly http: Server,
    private readonly sockets: WebSocketServer,
  ) {
    sockets.on('connection', (socket) => {
      this.pages.push(socket);
      socket.on('message', (data: Buffer) => {
        const { id, ...answer } = JSON.parse(data.toString()) as { id: number } & Answer;
        this.answers.set(id, answer);
      });
    });
  }

  static async listen(): Promise<ProbeDriver> {
    const page = await readFile(probePage);
    const http = createServer((_request, response) => {
      response.writeHead(200, { 'Content-Type': 'text/html' }).end(page);
    });
    const sockets = new WebSocketServer({ server: http });
    await new Promise<void>((resolve, reject) => {
      http.once('error', reject);
      http.listen(driverPort, '127.0.0.1', resolve);
    });
    return new ProbeDriver(http, sockets);
  }

  /** How many pages have connected since the driver started listening. */
  get connectedPages(): number {
    return this.pages.length;
  }

  /** Waits for the `count`th page to connect. */
  async pageConnected(count: number): Promise<void> {
    await waitFor(`probe page ${String(count)} to connect`, () => (this.pages.length >= count ? true : undefined));
  }

  /** Posts `message` to the credential handler of the latest page (none: posts undefined). */
  post(message?: unknown): Promise<Answer> {
    return this.send({ post: message });
  }

  /** Has the latest page keep `text` in its local storage. */
  remember(text: string): Promise<Answer> {
    return this.send({ remember: text });
  }

  /** Has the latest page play half a second of sound, without a user gesture. */
  tone(): Promise<Answer> {
    return this.send({ tone: true });
  }

  /** Has the latest page go to `url`. */
  async visit(url: string): Promise<void> {
    await this.send({ visit: url });
  }

  async close(): Promise<void> {
    for (const socket of this.sockets.clients) socket.terminate();
    await new Promise<void>((resolve) => {
      this.sockets.close(() => { resolve(); });
    });
    await new Promise<void>((resolve) => this.http.close(() => { resolve(); }));
  }

  private async send(command: object): Promise<Answer> {
    const page = this.pages.at(-1);
    if (page === undefined) throw new Error('no probe page is connected');
    const id = this.nextId++;
    page.send(JSON.stringify({ id, ...command }));
    // Generous: the host gives up on a silent keyring well before this.
    return waitFor(`the page's answer to ${JSON.stringify(command).slice(0, 80)}`, () => this.answers.get(id), 20_000);
  }
}
