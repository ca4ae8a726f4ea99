import type { RecipientTrust } from './recipientTrust';
import { sendingPausedNotice, waitingForKeyNotice } from './trustTexts';

/** Why the composer still holds its text, if it holds it for a reason of keys. */
export function composerNotice(peer: string, trust: RecipientTrust, sendHeld: boolean): string | null {
  if (trust.kind === 'changed') return sendingPausedNotice(peer);
  if (trust.kind === 'waiting' && sendHeld) return waitingForKeyNotice(peer);
  return null;
}
