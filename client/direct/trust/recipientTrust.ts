import { isUsablePublicKey } from '../../identity/crypto';
import type { PinnedKey } from './pinnedKeys';

/** What the relay answered when asked for the recipient's key. */
export type KeyReply =
  /** The user has no key; `noticeShown` once the conversation has said that messages go plain. */
  | { readonly kind: 'none'; readonly noticeShown: boolean }
  /** Malformed, or a point of low order. */
  | { readonly kind: 'invalid' }
  | { readonly kind: 'key'; readonly key: string };

export function keyReplyOf(publicKey: string | undefined): KeyReply {
  // The relay answers with an empty key, or none at all, for a user who has none.
  if (publicKey === undefined || publicKey === '') return { kind: 'none', noticeShown: false };
  return isUsablePublicKey(publicKey) ? { kind: 'key', key: publicKey } : { kind: 'invalid' };
}

/** How messages to the recipient may go out, from the relay's answer and the pinned key. */
export type RecipientTrust =
  /** No answer yet: a message waits for the key. */
  | { readonly kind: 'waiting' }
  /** No key: plain text, once the conversation has said so. */
  | { readonly kind: 'unencrypted'; readonly noticeShown: boolean }
  /** Nothing can be sealed for them. */
  | { readonly kind: 'invalid' }
  /** The relay gave another key than the pinned one: sending is held until the user accepts it. */
  | { readonly kind: 'changed'; readonly key: string }
  | { readonly kind: 'sealed'; readonly key: string; readonly verified: boolean };

export function recipientTrust(reply: KeyReply | null, pin: PinnedKey | undefined): RecipientTrust {
  if (reply === null) return { kind: 'waiting' };
  switch (reply.kind) {
    // A pinned peer never gets plain text: the relay saying they have no key is no reason to drop the seal.
    case 'none':
      return pin === undefined ? { kind: 'unencrypted', noticeShown: reply.noticeShown } : { kind: 'invalid' };
    case 'invalid':
      return reply;
    case 'key':
      return pin?.key === reply.key
        ? { kind: 'sealed', key: reply.key, verified: pin.verified }
        : { kind: 'changed', key: reply.key };
  }
}
