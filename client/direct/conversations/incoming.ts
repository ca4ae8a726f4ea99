import { decryptDirectMessage } from '../../identity/crypto';
import type { RelayMessageOf } from '../../relay/protocol';
import { type HeldEntry, type MessageEntry, type Protection, senderName } from '../messageEntry';
import type { PinnedKeys } from '../trust/pinnedKeys';
import { UNVERIFIED_MESSAGE } from '../trust/trustTexts';
import { type DirectContext, type DirectEffect, type DirectState, type DirectUpdate, directConversation } from './directState';
import { pinFirstKey } from './keyTrust';
import { historyOutcome } from './olderMessages';

/** The parts of a message that say how it travelled. */
interface Envelope {
  readonly content: string;
  readonly encrypted?: boolean;
  readonly nonce?: string;
}

interface Opened {
  readonly content: string;
  readonly protection: Protection;
  /** The key the message opened with, when no key was pinned for the peer yet. */
  readonly firstKey?: string;
}

const UNVERIFIED: Opened = { content: UNVERIFIED_MESSAGE, protection: 'unverified' };

/**
 * Opens a sealed message with the key pinned for its peer, never with the one it carries: that one
 * only serves when nothing is pinned yet. A message that carries another key than the pinned one,
 * or does not open, is unverified; only a failure to open is worth a console line.
 */
function open(
  envelope: Envelope,
  carriedKey: string | undefined,
  pinnedKey: string | undefined,
  secretKey: string | null,
  failureLine: string,
  effects: DirectEffect[],
): Opened {
  if (envelope.encrypted !== true) return { content: envelope.content, protection: 'plain' };
  if (pinnedKey !== undefined && carriedKey !== undefined && carriedKey !== pinnedKey) return UNVERIFIED;
  const key = pinnedKey ?? carriedKey;
  if (key === undefined || envelope.nonce === undefined || secretKey === null) return UNVERIFIED;
  try {
    const content = decryptDirectMessage(envelope.content, envelope.nonce, key, secretKey);
    return pinnedKey === undefined ? { content, protection: 'sealed', firstKey: key } : { content, protection: 'sealed' };
  } catch (failure) {
    effects.push({ kind: 'error', line: [failureLine, failure] });
    return UNVERIFIED;
  }
}

/**
 * A message pushed to the signed-in user: appended whichever conversation is open, and alerted
 * unless its sender is the user or it is unverified. A sender other than the user who has no row
 * gets one, after the rows held, as a typed name does, so the message can be reached at once.
 */
export function receiveNewMessage(
  state: DirectState,
  message: RelayMessageOf<'NEW_MSG'>,
  context: DirectContext,
): DirectUpdate {
  const effects: DirectEffect[] = [];
  const peer = senderName(message.sender);
  const { secretKey } = context.readKeys();
  const pinnedKey = state.pinnedKeys.get(peer)?.key;
  const opened = open(message, message.senderPublicKey, pinnedKey, secretKey, 'Failed to decrypt message:', effects);
  if (message.sender !== context.username && opened.protection !== 'unverified') {
    effects.push({
      kind: 'messageAlert',
      title: `New message from ${message.sender}`,
      body: opened.content,
      conversation: directConversation(peer),
    });
  }
  const entry: MessageEntry = {
    id: message.id,
    sender: message.sender,
    recipient: context.username,
    content: opened.content,
    timestamp: message.timestamp,
    isMe: false,
    protection: opened.protection,
  };
  const pinnedKeys = pinFirstKey(state.pinnedKeys, peer, opened.firstKey, effects);
  const listed = message.sender === context.username || state.conversations.includes(peer);
  const conversations = listed ? state.conversations : [...state.conversations, peer];
  return { state: { ...state, pinnedKeys, conversations, messages: [...state.messages, entry] }, effects };
}

/**
 * A conversation's history replaces every entry held, whichever conversation it belongs to; an
 * older page of the open conversation goes in front of them, and one that no longer fits is
 * dropped unopened. Own messages open with the recipient's key: the box key is the same from
 * either end. A sealed record whose peer has a pinned key, which it carries or leaves out, is
 * held closed until it is shown; the others are settled here, in order, as the first record a
 * key opens pins that key.
 */
export function receiveHistory(
  state: DirectState,
  reply: RelayMessageOf<'HISTORY'>,
  context: DirectContext,
): DirectUpdate {
  const outcome = historyOutcome(state, reply);
  if (outcome.kind === 'drop') {
    return { state: outcome.pages === state.olderPages ? state : { ...state, olderPages: outcome.pages }, effects: [] };
  }
  const effects: DirectEffect[] = [];
  const { secretKey } = context.readKeys();
  let pins: PinnedKeys = state.pinnedKeys;
  const held = reply.messages.map((record): HeldEntry => {
    const { id, sender, recipient, timestamp, encrypted, nonce, content } = record;
    const isMe = senderName(sender) === context.username;
    if (encrypted !== true) return { id, sender, recipient, content, timestamp, isMe, protection: 'plain' };
    const peer = isMe ? recipient : senderName(sender);
    const carriedKey = isMe ? record.recipientPublicKey : record.senderPublicKey;
    const pinnedKey = pins.get(peer)?.key;
    const waits = carriedKey === undefined || carriedKey === pinnedKey;
    if (pinnedKey !== undefined && waits && nonce !== undefined && secretKey !== null) {
      return { id, sender, recipient, timestamp, isMe, protection: 'closed', ciphertext: content, nonce, pinnedKey, secretKey };
    }
    const opened = open(record, carriedKey, pinnedKey, secretKey, 'Failed to decrypt history message:', effects);
    pins = pinFirstKey(pins, peer, opened.firstKey, effects);
    return { id, sender, recipient, timestamp, isMe, content: opened.content, protection: opened.protection };
  });
  const messages = outcome.kind === 'prepend' ? [...held, ...state.messages] : held;
  return { state: { ...state, pinnedKeys: pins, messages, olderPages: outcome.pages }, effects };
}
