import { useMemo } from 'react';
import { CryptoInputError, safetyNumber } from '../../identity/crypto';
import type { PinnedKey } from '../trust/pinnedKeys';
import { VerifiedMark } from './TrustNotice';

export interface SafetyNumberProps {
  /** The user whose profile this is. */
  readonly peer: string;
  /** The signed-in user's public key. */
  readonly ownKey: string | null;
  /** The key pinned for `peer`, if one is. */
  readonly pin: PinnedKey | undefined;
  readonly onMarkVerified: (peer: string) => void;
}

function digitsOf(ownKey: string | null, peerKey: string | undefined): readonly string[] | null {
  if (ownKey === null || peerKey === undefined) return null;
  try {
    return safetyNumber(ownKey, peerKey);
  } catch (failure) {
    if (failure instanceof CryptoInputError) return null;
    throw failure;
  }
}

/**
 * The digits both users see when each holds the other's real key, for comparing in person or on
 * a call; nothing where no key is pinned for the user yet.
 */
export function SafetyNumber({ peer, ownKey, pin, onMarkVerified }: SafetyNumberProps) {
  const peerKey = pin?.key;
  const digits = useMemo(() => digitsOf(ownKey, peerKey), [ownKey, peerKey]);
  if (digits === null) return null;
  return (
    <section>
      <h3 className="mb-2 text-xs font-semibold text-gray-400 uppercase">Safety Number</h3>
      <div className="rounded bg-rail p-3">
        <div aria-label="Safety number" className="grid grid-cols-4 gap-x-3 gap-y-1 font-mono text-sm text-white">
          {digits.map((group, index) => (
            <span key={index}>{group}</span>
          ))}
        </div>
        <div className="mt-3 flex items-center">
          {pin?.verified === true ? (
            <VerifiedMark />
          ) : (
            <button
              type="button"
              onClick={() => {
                onMarkVerified(peer);
              }}
              className="rounded bg-accent px-3 py-1 text-sm text-white hover:bg-accent-strong"
            >
              Mark as verified
            </button>
          )}
        </div>
      </div>
    </section>
  );
}
