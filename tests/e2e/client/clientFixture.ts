// What the interface's browser suites stand on: the built bundle over http, a real relay on a
// fresh database, and Chromium with one browser context for each simulated machine.
import { type Browser, type BrowserContext, type BrowserContextOptions, type Page, chromium } from 'playwright-core';
import { chromiumLaunchOptions } from '../../support/chromium.mjs';
import { RelayProcess, scratchDirectory } from '../relay/relayProcess';
import { serveBundle } from '../support/staticBundle';
import { type Frame, type RelayReach, RelayRoute } from './relayRoute';

export const WAIT_MS = 15_000;

type Teardown = () => unknown;

export class ClientFixture {
  private readonly routes: RelayRoute[] = [];

  private constructor(
    readonly origin: string,
    readonly relay: RelayProcess,
    /** The relay's database file, for checking what it holds. */
    readonly db: string,
    private readonly browser: Browser,
    private readonly reach: RelayReach,
    private readonly teardown: Teardown[],
  ) {}

  /** `relayFlags` go to the relay as given (limits a suite needs raised, say). */
  static async start(relayFlags: readonly string[] = []): Promise<ClientFixture> {
    const teardown: Teardown[] = [];
    try {
      const bundle = await serveBundle();
      teardown.push(() => bundle.close());
      const scratch = scratchDirectory();
      teardown.push(scratch.remove);
      const relay = await RelayProcess.start(scratch.db, 0, undefined, relayFlags);
      teardown.push(() => relay.stop());
      const browser = await chromium.launch({ ...chromiumLaunchOptions, timeout: WAIT_MS });
      teardown.push(() => browser.close());
      return new ClientFixture(bundle.origin, relay, scratch.db, browser, { url: relay.url, down: false }, teardown);
    } catch (failure) {
      await runTeardown(teardown);
      throw failure;
    }
  }

  /**
   * While true, every new connection of every page is refused, as by a relay that is not running.
   * Connections already open stay so; `Client.dropConnection` ends them.
   */
  get relayDown(): boolean {
    return this.reach.down;
  }

  set relayDown(down: boolean) {
    this.reach.down = down;
  }

  /** Answers frames of every page in the relay's place while set (see `RelayReach.answer`). */
  set relayAnswers(answer: RelayReach['answer']) {
    this.reach.answer = answer;
  }

  /** A machine of its own: storage and everything else apart from every other machine's. */
  async newMachine(options: BrowserContextOptions = {}): Promise<Machine> {
    const context = await this.browser.newContext(options);
    context.setDefaultTimeout(WAIT_MS);
    return new Machine(context, async (page) => {
      const route = await RelayRoute.install(page, this.reach);
      this.routes.push(route);
      // A routed socket does not hear its page go away; a closed window's connection ends with it.
      page.once('close', () => {
        route.close();
      });
      const client = new Client(page, route);
      await page.goto(`${this.origin}/`);
      return client;
    });
  }

  async stop(): Promise<void> {
    for (const route of this.routes) route.close();
    await runTeardown(this.teardown);
  }
}

export class Machine {
  constructor(
    readonly context: BrowserContext,
    private readonly load: (page: Page) => Promise<Client>,
  ) {}

  /** A new window showing the interface, its relay connection routed to the test relay. */
  async openClient(): Promise<Client> {
    return this.load(await this.context.newPage());
  }
}

export class Client {
  /** The text of every alert, confirm and prompt, in order; each is answered at once. */
  readonly dialogs: string[] = [];
  /** Answers for the next prompts, in order; a prompt with none left is cancelled. */
  readonly promptAnswers: string[] = [];
  /** Answers for the next confirms, in order; a confirm with none left is accepted. */
  readonly confirmAnswers: boolean[] = [];
  readonly consoleLines: string[] = [];

  constructor(
    readonly page: Page,
    private readonly route: RelayRoute,
  ) {
    page.on('console', (message) => this.consoleLines.push(message.text()));
    page.on('dialog', (dialog) => {
      this.dialogs.push(dialog.message());
      if (dialog.type() === 'prompt') {
        const answer = this.promptAnswers.shift();
        void (answer === undefined ? dialog.dismiss() : dialog.accept(answer));
        return;
      }
      const accept = dialog.type() !== 'confirm' || (this.confirmAnswers.shift() ?? true);
      void (accept ? dialog.accept() : dialog.dismiss());
    });
  }

  /** Every frame the page sent and received, in order, across reloads. */
  get frames(): readonly Frame[] {
    return this.route.frames;
  }

  /** The "type" of each request the page sent, in order; only on `connection` when given. */
  sentTypes(connection?: number): string[] {
    return this.frames
      .filter((frame) => frame.direction === 'sent' && (connection === undefined || frame.connection === connection))
      .map((frame) => (JSON.parse(frame.text) as { type: string }).type);
  }

  /** Hands the page `text` as if the relay had sent it on the open connection. */
  deliver(text: string): void {
    this.route.deliver(text);
  }

  /** Ends the open relay connection as a network loss would; the page reconnects by itself. */
  dropConnection(): Promise<void> {
    return this.route.drop();
  }
}

/** Undoes the steps in reverse; every step runs even when one before it fails. */
async function runTeardown(steps: Teardown[]): Promise<void> {
  const failures: unknown[] = [];
  for (const step of steps.splice(0).reverse()) {
    try {
      await step();
    } catch (failure) {
      failures.push(failure);
    }
  }
  if (failures.length > 0) throw new AggregateError(failures, 'teardown failed');
}
