// @vitest-environment happy-dom
import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, expect, test, vi } from 'vitest';
import { type KeyPair, encryptDirectMessage, generateKeyPair, initCrypto } from '../../identity/crypto';
import type { DirectMessage } from '../../relay/protocol';
import { fakeLayout } from '../../testing/fakeLayout';
import { emptyDirectState } from '../conversations/directState';
import { reduceDirect } from '../conversations/reduceDirect';
import { UNVERIFIED_MESSAGE } from '../trust/trustTexts';
import { ConversationPane } from './ConversationPane';

// ann is signed in and has bob's key pinned; bob has sent her a long history.
let ann: KeyPair;
let bob: KeyPair;
beforeAll(async () => {
  await initCrypto();
  [ann, bob] = [generateKeyPair(), generateKeyPair()];
});
beforeEach(() => {
  fakeLayout();
});
afterEach(cleanup);

const COUNT = 10_000;
const DAMAGED = 5_000;
// Where the pane lays out a row it has not drawn yet: 16 px padding, 64 px rows 16 px apart.
const estimatedStart = (index: number) => 16 + index * 80;

function sealedHistory(): DirectMessage[] {
  return Array.from({ length: COUNT }, (_, index) => {
    const { ciphertext, nonce } = encryptDirectMessage(`message ${String(index)}`, ann.publicKey, bob.secretKey);
    // One letter changed in the middle of the box: still Base64, but its tag no longer verifies.
    const content =
      index === DAMAGED ? ciphertext.slice(0, 20) + (ciphertext[20] === 'A' ? 'B' : 'A') + ciphertext.slice(21) : ciphertext;
    const record = { id: index + 1, sender: 'bob', recipient: 'ann', timestamp: 1_700_000_000 + index };
    return { ...record, content, encrypted: true, nonce, senderPublicKey: bob.publicKey, recipientPublicKey: ann.publicKey };
  });
}

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 20)));

test('a sealed history of 10,000 opens its rows as they are drawn: a damaged one shows as damaged when scrolled to', async () => {
  const consoleLines = vi.spyOn(console, 'error').mockImplementation(() => undefined);
  const pinned = { ...emptyDirectState, pinnedKeys: new Map([['bob', { key: bob.publicKey, verified: false }]]) };
  const context = {
    username: 'ann',
    readKeys: () => ({ publicKey: ann.publicKey, secretKey: ann.secretKey }),
    nowMs: () => Date.now(),
  };
  const { state } = reduceDirect(pinned, { type: 'HISTORY', messages: sealedHistory(), withUser: 'bob' }, context);
  const view = render(
    <ConversationPane
      activeConvo="bob"
      messages={state.messages}
      trust={{ kind: 'sealed', key: bob.publicKey, verified: false }}
      sendHeld={false}
      composerText=""
      onComposerTextChange={vi.fn()}
      onSendDirectMessage={vi.fn()}
      onOpenProfile={vi.fn()}
      onAcceptKey={vi.fn()}
      onNoKeyNoticeShown={vi.fn()}
    />,
  );
  await settle();
  expect(screen.getByText(`message ${String(COUNT - 1)}`)).toBeDefined();
  // Not drawn, so not opened yet: it has said nothing.
  expect(screen.queryByText(UNVERIFIED_MESSAGE)).toBeNull();
  expect(consoleLines).not.toHaveBeenCalled();

  const scroller = view.container.querySelector('section > div.overflow-y-auto');
  act(() => {
    scroller?.scrollTo({ top: estimatedStart(DAMAGED) });
  });
  await settle();
  expect(screen.getByText(UNVERIFIED_MESSAGE)).toBeDefined();
  for (const neighbour of [DAMAGED - 1, DAMAGED + 1]) expect(screen.getByText(`message ${String(neighbour)}`)).toBeDefined();
  expect(screen.queryByText(`message ${String(DAMAGED)}`)).toBeNull();
  expect(consoleLines.mock.calls.map(([line]) => line as unknown)).toEqual(['Failed to decrypt history message:']);
});
