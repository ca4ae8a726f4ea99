import type { RelayMessageOf } from '../../relay/protocol';
import { type PinnedKey, type PinnedKeys, withPin } from '../trust/pinnedKeys';
import { keyReplyOf } from '../trust/recipientTrust';
import {
  type DirectContext,
  type DirectEffect,
  type DirectState,
  type DirectUpdate,
  selectedTrust,
} from './directState';
import { sendComposed } from './sending';

const unchanged = (state: DirectState): DirectUpdate => ({ state, effects: [] });

function pin(pins: PinnedKeys, peer: string, pinned: PinnedKey, effects: DirectEffect[]): PinnedKeys {
  effects.push({ kind: 'pinKey', peer, pin: pinned });
  return withPin(pins, peer, pinned);
}

/** `pins` with `key` pinned for `peer` if it is the first key seen from them. */
export function pinFirstKey(
  pins: PinnedKeys,
  peer: string,
  key: string | undefined,
  effects: DirectEffect[],
): PinnedKeys {
  return key === undefined || pins.has(peer) ? pins : pin(pins, peer, { key, verified: false }, effects);
}

/** A text sent while the key was not there or not accepted goes out now, if it may. */
function releaseHeld({ state, effects }: DirectUpdate, context: DirectContext): DirectUpdate {
  if (!state.sendHeld) return { state, effects };
  const released = sendComposed({ ...state, sendHeld: false }, context);
  return { state: released.state, effects: [...effects, ...released.effects] };
}

/** The relay's answer for a key; one for anyone but the selected recipient comes too late to matter. */
export function receiveKey(
  state: DirectState,
  reply: RelayMessageOf<'PUBLIC_KEY'>,
  context: DirectContext,
): DirectUpdate {
  const peer = state.selectedRecipient;
  if (peer === null || reply.username !== peer) return unchanged(state);
  const recipientKey = keyReplyOf(reply.publicKey);
  const effects: DirectEffect[] = [];
  const pinnedKeys =
    recipientKey.kind === 'key' ? pinFirstKey(state.pinnedKeys, peer, recipientKey.key, effects) : state.pinnedKeys;
  return releaseHeld({ state: { ...state, recipientKey, pinnedKeys }, effects }, context);
}

/** Trusts the changed key the relay gave for the selected recipient; it starts unverified. */
export function acceptNewKey(state: DirectState, peer: string, context: DirectContext): DirectUpdate {
  const trust = selectedTrust(state);
  if (peer !== state.selectedRecipient || trust.kind !== 'changed') return unchanged(state);
  const effects: DirectEffect[] = [];
  const pinnedKeys = pin(state.pinnedKeys, peer, { key: trust.key, verified: false }, effects);
  return releaseHeld({ state: { ...state, pinnedKeys }, effects }, context);
}

export function markVerified(state: DirectState, peer: string): DirectUpdate {
  const pinned = state.pinnedKeys.get(peer);
  if (pinned === undefined || pinned.verified) return unchanged(state);
  const effects: DirectEffect[] = [];
  const pinnedKeys = pin(state.pinnedKeys, peer, { ...pinned, verified: true }, effects);
  return { state: { ...state, pinnedKeys }, effects };
}

export function noteNoKeyNotice(state: DirectState, peer: string): DirectUpdate {
  const reply = state.recipientKey;
  if (peer !== state.selectedRecipient || reply?.kind !== 'none' || reply.noticeShown) return unchanged(state);
  return unchanged({ ...state, recipientKey: { kind: 'none', noticeShown: true } });
}
