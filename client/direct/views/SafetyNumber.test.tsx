// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, expect, test, vi } from 'vitest';
import { type KeyPair, generateKeyPair, initCrypto, safetyNumber } from '../../identity/crypto';
import type { PinnedKey } from '../trust/pinnedKeys';
import { SafetyNumber } from './SafetyNumber';

let ann: KeyPair;
let bob: KeyPair;
beforeAll(async () => {
  await initCrypto();
  [ann, bob] = [generateKeyPair(), generateKeyPair()];
});
afterEach(cleanup);

function renderSection(ownKey: string | null, pin: PinnedKey | undefined) {
  const onMarkVerified = vi.fn<(peer: string) => void>();
  render(<SafetyNumber peer="bob" ownKey={ownKey} pin={pin} onMarkVerified={onMarkVerified} />);
  return onMarkVerified;
}

const shownDigits = () => screen.queryByLabelText('Safety number')?.textContent ?? null;

test('an unverified pin shows the digits of both keys and offers to mark them verified, for that peer', () => {
  const onMarkVerified = renderSection(ann.publicKey, { key: bob.publicKey, verified: false });
  expect(shownDigits()).toBe(safetyNumber(ann.publicKey, bob.publicKey).join(''));
  fireEvent.click(screen.getByRole('button', { name: 'Mark as verified' }));
  expect(onMarkVerified).toHaveBeenCalledExactlyOnceWith('bob');
});

test('a verified pin shows the digits with the mark in place of the button', () => {
  renderSection(ann.publicKey, { key: bob.publicKey, verified: true });
  expect(shownDigits()).toBe(safetyNumber(ann.publicKey, bob.publicKey).join(''));
  expect(screen.getByText('✓ Verified')).toBeDefined();
  expect(screen.queryByRole('button')).toBeNull();
});

test.each([
  ['no key is pinned for the peer', () => ann.publicKey, () => undefined],
  ['the own key is not known', () => null, () => ({ key: bob.publicKey, verified: false })],
  ['the pinned key is damaged', () => ann.publicKey, () => ({ key: 'AAAA', verified: false })],
])('nothing shows when %s', (_, ownKey, pin) => {
  renderSection(ownKey(), pin());
  expect(shownDigits()).toBeNull();
  expect(screen.queryByRole('button')).toBeNull();
});
