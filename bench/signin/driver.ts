// Drives the sign-in benchmark: one account with the interface's default Argon2id params, signed in
// ROUNDS times in headless Chromium (a fresh browser context each time, through the login form) and
// ROUNDS times in the desktop window (each start signs in by itself with the remembered password,
// the first through the keyboard). Both reach the same relay; each sign-in's spans are read from
// the frames on the way.
import { randomUUID } from 'node:crypto';
import { existsSync } from 'node:fs';
import process from 'node:process';
import { chromium } from 'playwright-core';
import WebSocket, { WebSocketServer } from 'ws';
import {
  deriveAccountKeys,
  freshAccountParams,
  generateKeyPair,
  initCrypto,
  sealSecretKey,
} from '../../client/identity/crypto';
import { RelayRoute } from '../../tests/e2e/client/relayRoute';
import { HostProcess, createProfile } from '../../tests/e2e/desktop/hostProcess';
import { Keyring } from '../../tests/e2e/desktop/keyring';
import { sleep, waitFor } from '../../tests/e2e/desktop/wait';
import { X11, startVirtualDisplay } from '../../tests/e2e/desktop/x11';
import { RelayProcess, scratchDirectory } from '../../tests/e2e/relay/relayProcess';
import { TestClient } from '../../tests/e2e/relay/testClient';
import { serveBundle } from '../../tests/e2e/support/staticBundle';
import { chromiumLaunchOptions } from '../../tests/support/chromium.mjs';
import { milliseconds, print, printTable, roundsArgument, spread } from '../support/figures';
import { type SignInSpans, type TimedFrame, signInSpans } from './frameClock';

const WAIT_MS = 60_000;
const PASSWORD = `bench-${randomUUID()}`;
const rounds = roundsArgument(5);

/** Registers `username` as the interface would, with the default params; returns them. */
async function registerAccount(url: string, username: string) {
  const params = freshAccountParams();
  const { authKey, wrapKey } = deriveAccountKeys(PASSWORD, params);
  const { publicKey, secretKey } = generateKeyPair();
  const sealed = sealSecretKey(secretKey, publicKey, wrapKey);
  const client = await TestClient.connect(url);
  await client.ask({ type: 'REGISTER_V2', username, authKey, ...params, publicKey, ...sealed }, 'REGISTER_SUCCESS');
  await client.close();
  return params;
}

async function chromiumRounds(relayUrl: string, username: string): Promise<SignInSpans[]> {
  const bundle = await serveBundle();
  const browser = await chromium.launch({ ...chromiumLaunchOptions, timeout: WAIT_MS });
  try {
    print(`Chromium ${browser.version()}`);
    const spans: SignInSpans[] = [];
    for (let round = 0; round <= rounds; round++) {
      const context = await browser.newContext();
      context.setDefaultTimeout(WAIT_MS);
      const page = await context.newPage();
      const route = await RelayRoute.install(page, { url: relayUrl, down: false });
      await page.goto(bundle.origin);
      await page.getByLabel('Username').fill(username);
      await page.getByLabel('Password').fill(PASSWORD);
      await page.getByRole('button', { name: 'Log In' }).click();
      await page.getByRole('button', { name: 'Sign out' }).waitFor();
      const measured = signInSpans(route.frames);
      route.close();
      await context.close();
      if (measured === undefined) throw new Error('The page signed in without a version-2 sign-in');
      // The first round warms the browser's caches up.
      if (round > 0) spans.push(measured);
    }
    return spans;
  } finally {
    await browser.close();
    await bundle.close();
  }
}

/**
 * Listens where the desktop build dials the relay and passes every frame on to the relay at
 * `relayUrl`, noting when it passed.
 */
async function recordingProxy(port: number, relayUrl: string) {
  const frames: TimedFrame[] = [];
  const connections = { count: 0 };
  const server = new WebSocketServer({ host: '127.0.0.1', port });
  await new Promise((resolve) => server.once('listening', resolve));
  server.on('connection', (page) => {
    connections.count += 1;
    const relay = new WebSocket(relayUrl);
    const early: string[] = [];
    relay.on('open', () => { for (const text of early.splice(0)) relay.send(text); });
    page.on('message', (data: Buffer) => {
      const text = data.toString();
      frames.push({ direction: 'sent', text, at: performance.now() });
      if (relay.readyState === WebSocket.OPEN) relay.send(text);
      else early.push(text);
    });
    relay.on('message', (data: Buffer) => {
      const text = data.toString();
      frames.push({ direction: 'received', text, at: performance.now() });
      page.send(text);
    });
    page.on('close', () => { relay.close(); });
    relay.on('close', () => { page.close(); });
  });
  return { frames, connections, close: () => new Promise((resolve) => { server.close(resolve); }) };
}

async function desktopRounds(relayUrl: string, username: string): Promise<{ spans: SignInSpans[]; onPage: boolean }> {
  const executable = process.env.VELTO_EXE ?? '';
  const endpoint = new URL(process.env.VELTO_RELAY_ENDPOINT ?? 'ws://127.0.0.1:8787');
  const proxy = await recordingProxy(Number(endpoint.port), relayUrl);
  const display = await startVirtualDisplay();
  const profile = await createProfile();
  const x11 = new X11(display.name, `${executable.replace(/velto$/, '')}velto-close-window`);
  try {
    const spans: SignInSpans[] = [];
    let onPage = false;
    for (let round = 0; round <= rounds; round++) {
      let keyring: Keyring | undefined;
      const host = await HostProcess.launch(executable, profile, display.name, async (env) => {
        keyring = await Keyring.start(env, 'bench-keyring-password');
      });
      try {
        const window = await x11.mainWindow('^Velto$');
        const from = proxy.frames.length;
        if (round === 0) {
          // Connected: the login screen shows at once (a release build writes no console to wait for).
          await waitFor('the window to connect', () => (proxy.connections.count > 0 ? true : undefined), WAIT_MS);
          await sleep(500);
          // Above the card: Tab then starts at Username; the password's Enter submits.
          await x11.click(window, 400, 5);
          await x11.key('Tab', 'ctrl+a');
          await x11.type(username);
          await x11.key('Tab', 'ctrl+a');
          await x11.type(PASSWORD);
          await x11.key('Return');
        }
        const measured = await waitFor('a sign-in', () => signInSpans(proxy.frames.slice(from)), WAIT_MS);
        onPage ||= host.stderr.some((line) => line.includes('Deriving the keys on the page'));
        if (round > 0) spans.push(measured);
        await x11.close(window);
        await host.waitForExit(10_000);
      } finally {
        await host.stop();
        await keyring?.stop();
      }
    }
    return { spans, onPage };
  } finally {
    await profile.remove();
    await display.stop();
    await proxy.close();
  }
}

function printSpans(where: string, spans: readonly SignInSpans[]): void {
  printTable(
    [20, 30, 30],
    [
      [where, milliseconds(spread(spans.map((span) => span.derivationMs))), milliseconds(spread(spans.map((span) => span.signInMs)))],
    ],
  );
}

await initCrypto();
const scratch = scratchDirectory();
const relay = await RelayProcess.start(scratch.db);
try {
  const username = `bench-${randomUUID().slice(0, 8)}`;
  const params = await registerAccount(relay.url, username);
  const chromiumSpans = await chromiumRounds(relay.url, username);
  const desktop = existsSync(process.env.VELTO_EXE ?? '') ? await desktopRounds(relay.url, username) : undefined;

  print(
    `Signing in to an account with Argon2id ops ${String(params.opsLimit)}, memory ${String(params.memLimit / 1024 / 1024)} MiB: ` +
      `medians of ${String(rounds)} sign-ins after one warm-up (min–max).`,
  );
  print('  derivation: from "ACCOUNT_PARAMS" arriving until "LOGIN_V2" leaves (worker start, Argon2id)');
  print('  sign-in: from "GET_ACCOUNT_PARAMS" leaving until "LOGIN_SUCCESS" arrives');
  printTable([20, 30, 30], [['', 'derivation', 'sign-in']]);
  printSpans('Chromium (headless)', chromiumSpans);
  if (desktop === undefined) print('  desktop window: skipped (set VELTO_EXE to a built velto)');
  else {
    printSpans('desktop window', desktop.spans);
    // Only a build that writes the page's console (the dev preset) tells.
    if (desktop.onPage) print('  the desktop window derived on the page: its worker did not start');
  }
} finally {
  await relay.stop();
  scratch.remove();
}
