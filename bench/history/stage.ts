// What the history benchmark stands on: the built interface over http, a real relay on a fresh
// database, one Chromium page whose relay socket is routed through the test relay route, a
// signed-in user with conversations with two peers, and the page's own memory figures over CDP.
import { randomUUID } from 'node:crypto';
import { type Browser, type CDPSession, type Page, chromium } from 'playwright-core';
import WebSocket from 'ws';
import { generateKeyPair, initCrypto } from '../../client/identity/crypto';
import { serialiseRequest } from '../../client/relay/protocol';
import { RelayRoute } from '../../tests/e2e/client/relay_route';
import { RelayProcess, scratchDirectory } from '../../tests/e2e/relay/relay_process';
import { serveBundle } from '../../tests/e2e/support/static_bundle';
import { chromiumLaunchOptions } from '../../tests/support/chromium.mjs';
import type { Conversation, HistoryFrame } from './histories';
import { installHistoryProbe } from './probe';

const WAIT_MS = 30_000;
const PASSWORD = 'bench-password';
// Wide enough for the desktop arrangement: sidebar and conversation pane side by side.
const VIEWPORT = { width: 1280, height: 800 };

export interface PageMemory {
  /** JavaScript heap plus the DOM's own collected heap and array buffer storage, in bytes. */
  readonly heapBytes: number;
  readonly domNodes: number;
}

export class HistoryStage {
  /** Console errors and uncaught exceptions of the page, which would make its figures doubtful. */
  readonly pageErrors: string[] = [];

  // The conversation now open: the benchmark switches between two, so that every history lands
  // in a list opened for another peer, as when a user opens a conversation.
  private open = 0;

  private constructor(
    private readonly conversations: readonly Conversation[],
    private readonly page: Page,
    private readonly route: RelayRoute,
    private readonly cdp: CDPSession,
  ) {
    page.on('console', (message) => {
      if (message.type() === 'error') this.pageErrors.push(message.text());
    });
    page.on('pageerror', (error) => this.pageErrors.push(error.message));
  }

  /**
   * Runs `body` with everything started, a user signed in and conversations with two registered
   * peers listed; stops it all afterwards, whatever happened.
   */
  static async run<T>(body: (stage: HistoryStage, browser: Browser) => Promise<T>): Promise<T> {
    await initCrypto();
    const bundle = await serveBundle();
    try {
      const scratch = scratchDirectory();
      try {
        const relay = await RelayProcess.start(scratch.db);
        try {
          const browser = await chromium.launch({ ...chromiumLaunchOptions, timeout: WAIT_MS });
          try {
            return await body(await HistoryStage.start(browser, bundle.origin, relay.url), browser);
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

  private static async start(browser: Browser, origin: string, relayUrl: string): Promise<HistoryStage> {
    const peers = await Promise.all(
      ['peer-a', 'peer-b'].map(async (stem) => {
        const peer = `${stem}-${randomUUID().slice(0, 8)}`;
        const peerKeys = generateKeyPair();
        await registerDirectly(relayUrl, peer, peerKeys.publicKey);
        return { peer, peerKeys };
      }),
    );

    const context = await browser.newContext({ viewport: VIEWPORT });
    context.setDefaultTimeout(WAIT_MS);
    const page = await context.newPage();
    await page.addInitScript(installHistoryProbe);
    // Closed with the browser, which ends the page's side of every routed socket.
    const route = await RelayRoute.install(page, { url: relayUrl, down: false });
    const cdp = await context.newCDPSession(page);
    // Alerts are accepted; each "+" prompt is answered with the next peer's name.
    const promptAnswers = peers.map(({ peer }) => peer);
    page.on('dialog', (dialog) => {
      const answer = dialog.type() === 'prompt' ? promptAnswers.shift() : '';
      void (answer === undefined ? dialog.dismiss() : dialog.accept(answer));
    });

    await page.goto(origin);
    if (!(await page.evaluate(() => window.veltoHistoryProbe !== undefined))) {
      throw new Error('The history probe is not installed');
    }
    const user = `user-${randomUUID().slice(0, 8)}`;
    await signUp(page, user);
    const userPublicKey = registeredPublicKey(route);
    const conversations = peers.map(({ peer, peerKeys }) => ({ user, userPublicKey, peer, peerKeys }));
    const stage = new HistoryStage(conversations, page, route, cdp);
    for (const { peer } of conversations) {
      await stage.settled(() => page.getByRole('button', { name: 'New conversation' }).click());
      await page.getByRole('region', { name: peer }).getByText('🔒 E2EE').waitFor();
    }
    stage.open = conversations.length - 1;
    return stage;
  }

  /**
   * Opens the other conversation from the sidebar and returns it once the relay's own (empty)
   * history for it has been shown and its key has arrived.
   */
  async openOtherConversation(): Promise<Conversation> {
    this.open = (this.open + 1) % this.conversations.length;
    const conversation = this.conversations[this.open];
    if (conversation === undefined) throw new Error('No conversation to open');
    const { peer } = conversation;
    const sidebar = this.page.getByRole('navigation', { name: 'Direct messages' });
    await this.settled(() => sidebar.getByRole('button', { name: peer }).click());
    await this.page.getByRole('region', { name: peer }).getByText('🔒 E2EE').waitFor();
    return conversation;
  }

  /** Milliseconds from `frame`'s message event until the frame showing its last row was drawn. */
  async openHistory(frame: HistoryFrame): Promise<number> {
    await this.page.evaluate((lastText) => {
      window.veltoHistoryProbe?.arm(lastText);
    }, frame.lastText);
    this.route.deliver(frame.text);
    return this.page.evaluate(
      (timeoutMs) => window.veltoHistoryProbe?.result(timeoutMs) ?? Promise.reject(new Error('No probe')),
      WAIT_MS,
    );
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

  // Runs `action`, which makes the relay send one history, and waits until the page has shown it.
  private async settled(action: () => Promise<void>): Promise<void> {
    const seen = await this.page.evaluate(() => window.veltoHistoryProbe?.historyFrames ?? 0);
    await action();
    await this.page.waitForFunction((before) => (window.veltoHistoryProbe?.historyFrames ?? 0) > before, seen);
    // Two frames: one that renders what the history changed, and one after it.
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
}

/** Registers `username` over a connection of its own, with `publicKey` as its key. */
async function registerDirectly(url: string, username: string, publicKey: string): Promise<void> {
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

/** The public key the page registered its user with, from the frame it sent. */
function registeredPublicKey(route: RelayRoute): string {
  for (const frame of route.frames) {
    if (frame.direction !== 'sent') continue;
    const request = JSON.parse(frame.text) as { type?: unknown; publicKey?: unknown };
    if (request.type === 'REGISTER' && typeof request.publicKey === 'string') return request.publicKey;
  }
  throw new Error('The page registered no public key');
}
