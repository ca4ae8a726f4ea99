// What the browser benchmarks stand on: the built interface over http, a real relay on a fresh
// database, one Chromium page at the desktop size whose relay socket goes through the test relay
// route, a user signed up and signed in, frames handed in and timed by the probe, and the page's
// own memory figures over CDP.
import { randomUUID } from 'node:crypto';
import process from 'node:process';
import { type Browser, type CDPSession, type Page, chromium } from 'playwright-core';
import WebSocket from 'ws';
import { initCrypto } from '../../client/identity/crypto';
import { serialiseRequest } from '../../client/relay/protocol';
import { RelayRoute } from '../../tests/e2e/client/relayRoute';
import { RelayProcess, scratchDirectory } from '../../tests/e2e/relay/relayProcess';
import { serveBundle } from '../../tests/e2e/support/staticBundle';
import { chromiumLaunchOptions } from '../../tests/support/chromium.mjs';
import { type Sighting, installFrameProbe } from './probe';

const WAIT_MS = 30_000;
const PASSWORD = 'bench-password';
// Wide enough for the desktop arrangement: sidebar and main area side by side.
const VIEWPORT = { width: 1280, height: 800 };

export interface PageMemory {
  /** JavaScript heap plus the DOM's own collected heap and array buffer storage, in bytes. */
  readonly heapBytes: number;
  readonly domNodes: number;
}

/** One frame's figures. */
export interface FrameFigures {
  readonly ms: number;
  /** What the page's heaps hold more after the frame than before it, after collection. */
  readonly addedBytes: number;
  /** The page's heaps after the frame, after collection. */
  readonly heapBytes: number;
  readonly addedNodes: number;
}

/** What a timed frame is: its type, and the text whose drawing ends the timing. */
export interface TimedFrame {
  readonly type: string;
  readonly text: string;
  readonly awaitedText: string;
  readonly sighting: Sighting;
}

export class BenchPage {
  /** Console errors and uncaught exceptions of the page, which would make its figures doubtful. */
  readonly pageErrors: string[] = [];
  /** Answers for the page's next prompts, in order; alerts are accepted. */
  readonly promptAnswers: string[] = [];

  private constructor(
    readonly page: Page,
    readonly route: RelayRoute,
    private readonly cdp: CDPSession,
    readonly relayUrl: string,
    /** The signed-in user. */
    readonly user: string,
  ) {
    page.on('console', (message) => {
      if (message.type() === 'error') this.pageErrors.push(message.text());
    });
    page.on('pageerror', (error) => this.pageErrors.push(error.message));
  }

  /** Runs `body` with everything started and a user signed in; stops it all afterwards, whatever happened. */
  static async run<T>(body: (bench: BenchPage, browser: Browser) => Promise<T>): Promise<T> {
    await initCrypto();
    // Vite's module runner, which runs the benchmarks, sets NODE_ENV to "development": an interface
    // built under it would carry React's development build, twice as slow as the one that ships.
    process.env.NODE_ENV = 'production';
    const bundle = await serveBundle();
    try {
      const scratch = scratchDirectory();
      try {
        const relay = await RelayProcess.start(scratch.db);
        try {
          const browser = await chromium.launch({ ...chromiumLaunchOptions, timeout: WAIT_MS });
          try {
            return await body(await BenchPage.start(browser, bundle.origin, relay.url), browser);
          } finally {
            await browser.close();
          }
        } finally {
          await relay.stop();
        }
      } finally {
        scratch.remove();
      }
    } finally {
      await bundle.close();
    }
  }

  private static async start(browser: Browser, origin: string, relayUrl: string): Promise<BenchPage> {
    const context = await browser.newContext({ viewport: VIEWPORT });
    context.setDefaultTimeout(WAIT_MS);
    const page = await context.newPage();
    await page.addInitScript(installFrameProbe);
    // Closed with the browser, which ends the page's side of every routed socket.
    const route = await RelayRoute.install(page, { url: relayUrl, down: false });
    const cdp = await context.newCDPSession(page);
    const bench = new BenchPage(page, route, cdp, relayUrl, `user-${randomUUID().slice(0, 8)}`);
    page.on('dialog', (dialog) => {
      const answer = dialog.type() === 'prompt' ? bench.promptAnswers.shift() : '';
      void (answer === undefined ? dialog.dismiss() : dialog.accept(answer));
    });

    await page.goto(origin);
    if (!(await page.evaluate(() => window.veltoFrameProbe !== undefined))) {
      throw new Error('The frame probe is not installed');
    }
    await signUp(page, bench.user);
    return bench;
  }

  /**
   * Runs `action`, which makes the page send `request` (perhaps more than once), and waits until
   * the page has received one `reply` for each and drawn two frames after the last.
   */
  async settled(action: () => Promise<void>, request: string, reply: string): Promise<void> {
    const asked = this.sentCount(request);
    const answered = await this.receivedCount(reply);
    await action();
    const deadline = Date.now() + WAIT_MS;
    for (let sent = this.sentCount(request); ; sent = this.sentCount(request)) {
      if (sent > asked) {
        await this.page.waitForFunction(
          ([type, wanted]) => (window.veltoFrameProbe?.framesOf(type) ?? 0) >= wanted,
          [reply, answered + sent - asked] as const,
        );
        // A request sent while the answers came in needs its own.
        if (this.sentCount(request) === sent) break;
      } else if (Date.now() > deadline) {
        throw new Error(`The page sent no "${request}" within ${String(WAIT_MS)} ms`);
      } else {
        await new Promise((resolve) => setTimeout(resolve, 10));
      }
    }
    await this.nextFrames();
  }

  /** Hands the page `text`, a frame of `type`, as if the relay had sent it, and waits until it is drawn. */
  async handIn(type: string, text: string): Promise<void> {
    const received = await this.receivedCount(type);
    this.route.deliver(text);
    await this.page.waitForFunction(
      ([frameType, wanted]) => (window.veltoFrameProbe?.framesOf(frameType) ?? 0) >= wanted,
      [type, received + 1] as const,
    );
    await this.nextFrames();
  }

  /** Milliseconds from `frame`'s message event until the frame showing its awaited text was drawn. */
  async time(frame: TimedFrame): Promise<number> {
    await this.page.evaluate(
      ({ type, awaitedText, sighting }) => {
        window.veltoFrameProbe?.arm(type, awaitedText, sighting);
      },
      { type: frame.type, awaitedText: frame.awaitedText, sighting: frame.sighting },
    );
    this.route.deliver(frame.text);
    return this.page.evaluate(
      (timeoutMs) => window.veltoFrameProbe?.result(timeoutMs) ?? Promise.reject(new Error('No probe')),
      WAIT_MS,
    );
  }

  /** `frame` timed, with what it left in the page's memory and document. */
  async measure(frame: TimedFrame): Promise<FrameFigures> {
    const before = await this.memory();
    const ms = await this.time(frame);
    const after = await this.memory();
    return {
      ms,
      addedBytes: after.heapBytes - before.heapBytes,
      heapBytes: after.heapBytes,
      addedNodes: after.domNodes - before.domNodes,
    };
  }

  /** The page's memory after a full garbage collection. */
  async memory(): Promise<PageMemory> {
    // A second pass collects what the first one's finalisers let go.
    await this.cdp.send('HeapProfiler.collectGarbage');
    await this.cdp.send('HeapProfiler.collectGarbage');
    const heap = await this.cdp.send('Runtime.getHeapUsage');
    const dom = await this.cdp.send('Memory.getDOMCounters');
    return {
      heapBytes: heap.usedSize + heap.embedderHeapUsedSize + heap.backingStorageSize,
      domNodes: dom.nodes,
    };
  }

  /** The frames of `type` the page has sent or received, parsed, oldest first. */
  framesOf(direction: 'sent' | 'received', type: string): unknown[] {
    return this.route.frames
      .filter((frame) => frame.direction === direction && frameType(frame.text) === type)
      .map((frame) => JSON.parse(frame.text) as unknown);
  }

  // Two frames: one that renders what the last frame changed, and one after it.
  private async nextFrames(): Promise<void> {
    await this.page.evaluate(
      () =>
        new Promise<void>((done) => {
          requestAnimationFrame(() => {
            requestAnimationFrame(() => {
              done();
            });
          });
        }),
    );
  }

  private sentCount(type: string): number {
    return this.route.frames.filter((frame) => frame.direction === 'sent' && frameType(frame.text) === type).length;
  }

  private receivedCount(type: string): Promise<number> {
    return this.page.evaluate((frameType) => window.veltoFrameProbe?.framesOf(frameType) ?? 0, type);
  }
}

// Every frame is written with "type" first; a prefix is enough, and spares parsing long histories.
function frameType(text: string): string | undefined {
  return /^\{"type":"([A-Z0-9_]+)"/.exec(text.slice(0, 40))?.[1];
}

/** Registers `username` over a connection of its own, with `publicKey` as its key. */
export async function registerDirectly(url: string, username: string, publicKey: string): Promise<void> {
  const socket = new WebSocket(url);
  try {
    const reply = await new Promise<string>((resolve, reject) => {
      socket.once('error', reject);
      socket.once('open', () => {
        socket.send(serialiseRequest({ type: 'REGISTER', username, password: PASSWORD, publicKey }));
      });
      socket.once('message', (data: Buffer) => {
        resolve(data.toString('utf8'));
      });
    });
    if ((JSON.parse(reply) as { type?: unknown }).type !== 'REGISTER_SUCCESS') {
      throw new Error(`Registering ${username} failed: ${reply}`);
    }
  } finally {
    socket.close();
  }
}

async function signUp(page: Page, username: string): Promise<void> {
  await page.getByRole('button', { name: 'Register' }).click();
  await page.getByLabel('Username').fill(username);
  await page.getByLabel('Password').fill(PASSWORD);
  const registered = page.waitForEvent('dialog');
  // Now the submit button; the mode switch reads "Login".
  await page.getByRole('button', { name: 'Register' }).click();
  const dialog = await registered;
  if (dialog.message() !== 'Registration successful! Please login.') {
    throw new Error(`Registration failed: ${dialog.message()}`);
  }
  await page.getByRole('button', { name: 'Login' }).click();
  await page.getByRole('button', { name: 'Log In' }).click();
  await page.getByRole('button', { name: 'Sign out' }).waitFor();
}
