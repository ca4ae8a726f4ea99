// Emoji in the real window are drawn by a colour face: the welcome screen's glyphs, and an emoji in
// a message. Without one they come out as empty boxes in the text's own grey, which is what these
// checks tell apart: the theme draws nothing far from grey where they stand.
import { randomUUID } from 'node:crypto';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';

import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { generateKeyPair, initCrypto, wrapPrivateKey } from '../../../client/identity/crypto';
import { memoryKeyValueStore } from '../../../client/testing/testStores';
import { RelayProcess, scratchDirectory } from '../relay/relayProcess.ts';
import { TestClient, freshKeys, password as peerPassword } from '../relay/testClient.ts';
import { createProfile, HostProcess } from './hostProcess.ts';
import { typeCredentials } from './loginForm.ts';
import { waitFor } from './wait.ts';
import { startVirtualDisplay, X11 } from './x11.ts';

const veltoExecutable = process.env.VELTO_EXE ?? '';
const closeWindowTool = join(dirname(veltoExecutable), 'velto-close-window');
// The page dials the endpoint compiled into the executable, so the relay has to listen there.
const relayEndpoint = process.env.VELTO_RELAY_ENDPOINT ?? 'ws://127.0.0.1:8787';

const windowTitle = '^Velto$';
const accent = [0x5a, 0x8f, 0x6e];
const panel = [0x11, 0x11, 0x13];
const railHome = { x: 20, y: 36 }; // the rail's home button beside its icon, in the accent colour once signed in
const conversationRow = { x: 190, y: 169 }; // the first row of the sidebar's conversations
const composer = { x: 400, y: 560 }; // an open conversation's message field, on the panel colour
// Right of the rail and the sidebar: the welcome screen, or the open conversation's messages
// between its header (whose lock is an emoji too) and the composer.
const mainArea = { left: 312, top: 0, right: 800, bottom: 600 };
const messageList = { left: 312, top: 48, right: 790, bottom: 520 };
// A colour emoji at text size has a hundred or more such pixels, an empty box none.
const COLOURED_PER_EMOJI = 40;

type Area = typeof mainArea;
type Screenshot = Awaited<ReturnType<X11['screenshot']>>;

/** How many pixels of `area` satisfy `matches`, given their red, green and blue. */
function countPixels(shot: Screenshot, area: Area, matches: (r: number, g: number, b: number) => boolean): number {
  let count = 0;
  for (let y = area.top; y < area.bottom; y++) {
    for (let x = area.left; x < area.right; x++) {
      const at = (y * shot.width + x) * 3;
      if (matches(shot.rgb[at] ?? 0, shot.rgb[at + 1] ?? 0, shot.rgb[at + 2] ?? 0)) count++;
    }
  }
  return count;
}

// Far from any grey: further than the theme's accent (53 between its channels) ever goes.
const coloured = (shot: Screenshot, area: Area) =>
  countPixels(shot, area, (r, g, b) => Math.max(r, g, b) - Math.min(r, g, b) >= 64);
// Where text is drawn in white or light grey.
const light = (shot: Screenshot, area: Area) => countPixels(shot, area, (r, g, b) => Math.min(r, g, b) >= 0xc0);

function shows(shot: Screenshot, point: { x: number; y: number }, colour: readonly number[]): boolean {
  const at = (point.y * shot.width + point.x) * 3;
  return colour.every((value, channel) => Math.abs((shot.rgb[at + channel] ?? -1) - value) <= 2);
}

describe('emoji in the desktop window', () => {
  let x11: X11;
  let window: string;
  let peer: TestClient;
  let ann: string;
  const teardown: (() => unknown)[] = []; // whatever the set-up got to start, in reverse

  // Ann signs in through the window to find Bob's plain message waiting in her conversations.
  beforeAll(async () => {
    for (const built of [veltoExecutable, closeWindowTool]) {
      if (!existsSync(built)) throw new Error(`${built} is missing: set VELTO_EXE to velto of a test build`);
    }
    const display = await startVirtualDisplay();
    teardown.unshift(display.stop);
    x11 = new X11(display.name, closeWindowTool);
    const scratch = scratchDirectory();
    teardown.unshift(scratch.remove);
    const relay = await RelayProcess.start(scratch.db, Number(new URL(relayEndpoint).port));
    teardown.unshift(() => relay.stop());

    ann = `ann-${randomUUID().slice(0, 8)}`;
    const bob = `bob-${randomUUID().slice(0, 8)}`;
    const password = `pw-${randomUUID()}`;
    // An account made the old way signs in with its password, without a slow key derivation.
    await initCrypto();
    const keys = generateKeyPair();
    const wrapped = wrapPrivateKey(keys.secretKey, password, memoryKeyValueStore({ username: ann }));
    const account = { publicKey: keys.publicKey, encryptedPrivateKey: wrapped.encryptedKey, keyNonce: wrapped.nonce };
    peer = await TestClient.connect(relayEndpoint);
    teardown.unshift(() => peer.close());
    await peer.ask({ type: 'REGISTER', username: ann, password, ...account }, 'REGISTER_SUCCESS');
    await peer.ask({ type: 'REGISTER', username: bob, password: peerPassword, ...freshKeys() }, 'REGISTER_SUCCESS');
    await peer.ask({ type: 'LOGIN', username: bob, password: peerPassword }, 'LOGIN_SUCCESS');
    peer.send({ type: 'SEND_MSG', recipient: ann, content: 'plain words only' });
    await peer.ask({ type: 'FETCH_MSGS', withUser: ann }, 'HISTORY'); // stored by now

    const profile = await createProfile();
    teardown.unshift(profile.remove);
    const host = await HostProcess.launch(veltoExecutable, profile, display.name);
    teardown.unshift(() => host.stop());
    window = await x11.mainWindow(windowTitle);
    await host.waitForConsole('✅ Connected to Relay');
    await typeCredentials(x11, window, ann, password);
    await x11.key('Return');
    await host.waitForConsole(`Fetching conversations for: ${ann}`);
  });

  afterAll(async () => {
    for (const step of teardown.splice(0)) await step();
  });

  test('the welcome screen’s glyphs are drawn in colour', async () => {
    const shot = await waitFor('the signed-in window', async () => {
      const current = await x11.screenshot(window);
      return shows(current, railHome, accent) ? current : undefined;
    });
    expect(coloured(shot, mainArea)).toBeGreaterThanOrEqual(4 * COLOURED_PER_EMOJI);
  });

  test('an emoji in a message is drawn in colour, where plain text has none', async () => {
    await x11.click(window, conversationRow.x, conversationRow.y);
    const plain = await waitFor('the conversation open with its message', async () => {
      const current = await x11.screenshot(window);
      return shows(current, composer, panel) && light(current, messageList) > 0 ? current : undefined;
    });
    expect(coloured(plain, messageList)).toBe(0);

    peer.send({ type: 'SEND_MSG', recipient: ann, content: 'party 🎉 time' });
    const withEmoji = await waitFor('the new message on screen', async () => {
      const current = await x11.screenshot(window);
      return light(current, messageList) > light(plain, messageList) ? current : undefined;
    });
    expect(coloured(withEmoji, messageList)).toBeGreaterThanOrEqual(COLOURED_PER_EMOJI);
  });
});
