import { DecryptionFailedError } from './errors';
import { decodeArgument, requireText } from './inputs';
import { sharedKeyOf } from './sharedKeys';
import { KEY_BYTES, MAC_BYTES, NONCE_BYTES } from './sizes';
import { readySodium } from './sodium';
import { lenientUtf8Text } from './text';

/** The part of libsodium's own module, under its wrappers, that opening a box takes. */
interface SodiumModule {
  readonly HEAPU8: Uint8Array;
  _malloc(size: number): number;
  _free(address: number): void;
  _crypto_box_open_easy_afternm(
    message: number,
    box: number,
    boxLengthLow: number,
    boxLengthHigh: number,
    nonce: number,
    key: number,
  ): number;
}

/** Where a box is opened in libsodium's memory: the key, the nonce, the box, then the message. */
interface Area {
  readonly address: number;
  /** The largest box it takes; the message behind it has as much room. */
  readonly capacity: number;
}

const NONCE_OFFSET = KEY_BYTES;
const BOX_OFFSET = KEY_BYTES + NONCE_BYTES;
// Messages of a conversation fit in this many bytes; the area for them is kept for the page's life.
// A larger box gets an area of its own, freed once it is open.
const KEPT_CAPACITY = 4096;

let sodiumModule: SodiumModule | null = null;
let keptArea: Area | null = null;

function moduleUnderWrappers(): SodiumModule {
  if (sodiumModule !== null) return sodiumModule;
  const { libsodium } = readySodium() as unknown as { libsodium?: Partial<SodiumModule> };
  const complete =
    libsodium?.HEAPU8 instanceof Uint8Array &&
    typeof libsodium._malloc === 'function' &&
    typeof libsodium._free === 'function' &&
    typeof libsodium._crypto_box_open_easy_afternm === 'function';
  if (!complete) throw new Error('libsodium-wrappers no longer exposes the module it is built on');
  sodiumModule = libsodium as SodiumModule;
  return sodiumModule;
}

function allocate(sodium: SodiumModule, capacity: number): Area {
  const address = sodium._malloc(BOX_OFFSET + 2 * capacity);
  if (address === 0) throw new Error('libsodium is out of memory');
  return { address, capacity };
}

/**
 * Opens a box sealed between the owners of `peerPublicKey` and `ownSecretKey`, as
 * crypto_box_open_easy does, with their cached shared key. The Base64 box and nonce are decoded
 * straight into libsodium's memory and the message is read from there: nothing is copied in or
 * out, and nothing is allocated but the returned text. The key and the message are wiped after.
 * Throws CryptoInputError for malformed arguments, DecryptionFailedError when it does not open.
 */
export function openSealed(ciphertext: unknown, nonce: unknown, peerPublicKey: string, ownSecretKey: string): string {
  const sodium = moduleUnderWrappers();
  const box = requireText(ciphertext, 'Ciphertext');
  // Base64 holds at most three bytes in every four letters.
  const room = (box.length >> 2) * 3;
  keptArea ??= allocate(sodium, KEPT_CAPACITY);
  const area = room <= keptArea.capacity ? keptArea : allocate(sodium, room);
  const boxAt = area.address + BOX_OFFSET;
  const messageAt = boxAt + area.capacity;
  let messageLength = 0;
  try {
    const heap = sodium.HEAPU8;
    const boxLength = decodeArgument(box, 'Ciphertext', { into: heap.subarray(boxAt, boxAt + area.capacity) }).length;
    const nonceAt = area.address + NONCE_OFFSET;
    decodeArgument(nonce, 'Nonce', { length: NONCE_BYTES, into: heap.subarray(nonceAt, nonceAt + NONCE_BYTES) });
    // May call into libsodium, whose memory may grow: its view is read afresh below.
    const key = sharedKeyOf(peerPublicKey, ownSecretKey);
    if (key === null || boxLength < MAC_BYTES) throw new DecryptionFailedError();
    sodium.HEAPU8.set(key, area.address);
    messageLength = boxLength - MAC_BYTES;
    if (sodium._crypto_box_open_easy_afternm(messageAt, boxAt, boxLength, 0, nonceAt, area.address) !== 0) {
      throw new DecryptionFailedError();
    }
    return lenientUtf8Text(sodium.HEAPU8.subarray(messageAt, messageAt + messageLength));
  } finally {
    const heap = sodium.HEAPU8;
    heap.fill(0, area.address, area.address + KEY_BYTES);
    heap.fill(0, messageAt, messageAt + messageLength);
    if (area !== keptArea) sodium._free(area.address);
  }
}
