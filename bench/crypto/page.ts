// The opening benchmark's page, built from the interface's own crypto module: a history from one
// peer opened through the shared-key cache, and the same history opened with a full
// crypto_box_open_easy per message, as an opener without the cache would do.
import sodium from 'libsodium-wrappers-sumo';
import {
  decodeBase64,
  decryptDirectMessage,
  encryptDirectMessage,
  generateKeyPair,
  initCrypto,
  type SealedMessage,
} from '../../client/identity/crypto';

const MESSAGE_BYTES = 200;
const utf8 = new TextDecoder('utf-8', { ignoreBOM: false });
// Decoded ciphertexts land in a reused buffer, so that the opening is what differs.
const ciphertextScratch = new Uint8Array(4096);

interface History {
  readonly peerPublicKey: string;
  readonly ownSecretKey: string;
  readonly texts: readonly string[];
  readonly messages: readonly SealedMessage[];
}

export interface RoundTimes {
  readonly cachedMs: number;
  readonly perMessageMs: number;
}

// A fresh pair of users each time, so every cached run pays for its one key agreement.
function sealedHistory(count: number): History {
  const peer = generateKeyPair();
  const own = generateKeyPair();
  const texts = Array.from({ length: count }, (_, index) =>
    `Message ${String(index)} of the history. `.padEnd(MESSAGE_BYTES, 'Lorem ipsum dolor sit amet. '),
  );
  const sealed = texts.map((text) => encryptDirectMessage(text, own.publicKey, peer.secretKey));
  // As a history arrives: parsed from the relay's JSON text.
  const messages = JSON.parse(JSON.stringify(sealed)) as SealedMessage[];
  return { peerPublicKey: peer.publicKey, ownSecretKey: own.secretKey, texts, messages };
}

function bytes(base64: string, into?: Uint8Array): Uint8Array {
  const decoded = decodeBase64(base64, into);
  if (decoded === null) throw new Error('The benchmark sealed invalid Base64');
  return decoded;
}

function openCached({ peerPublicKey, ownSecretKey, messages }: History): string[] {
  return messages.map(({ ciphertext, nonce }) => decryptDirectMessage(ciphertext, nonce, peerPublicKey, ownSecretKey));
}

// What decryptDirectMessage does, through libsodium-wrappers' own calls, with the key agreement
// repeated for every message.
function openPerMessage({ peerPublicKey, ownSecretKey, messages }: History): string[] {
  return messages.map(({ ciphertext, nonce }) =>
    utf8.decode(
      sodium.crypto_box_open_easy(
        bytes(ciphertext, ciphertextScratch),
        bytes(nonce),
        bytes(peerPublicKey),
        bytes(ownSecretKey),
      ),
    ),
  );
}

function timed(open: (history: History) => string[], history: History): number {
  const start = performance.now();
  const texts = open(history);
  const elapsed = performance.now() - start;
  if (texts.some((text, index) => text !== history.texts[index])) throw new Error('A message opened wrong');
  return elapsed;
}

/** One round: the same number of messages opened both ways, in the order asked for. */
export async function openingRound(count: number, cachedFirst: boolean): Promise<RoundTimes> {
  await initCrypto();
  const cachedHistory = sealedHistory(count);
  const perMessageHistory = sealedHistory(count);
  if (cachedFirst) {
    const cachedMs = timed(openCached, cachedHistory);
    return { cachedMs, perMessageMs: timed(openPerMessage, perMessageHistory) };
  }
  const perMessageMs = timed(openPerMessage, perMessageHistory);
  return { cachedMs: timed(openCached, cachedHistory), perMessageMs };
}
