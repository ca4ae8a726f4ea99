// The interface's boxes against native libsodium (velto-box-tool, path in VELTO_BOX_TOOL): each
// side opens what the other sealed, and neither opens a damaged box.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { beforeAll, describe, expect, test } from 'vitest';
import {
  decryptDirectMessage,
  DecryptionFailedError,
  encryptDirectMessage,
  generateKeyPair,
  initCrypto,
  type KeyPair,
} from '../../client/identity/crypto';

const boxTool = process.env.VELTO_BOX_TOOL ?? '';

interface BoxRequest {
  op: 'seal' | 'open';
  message?: string;
  ciphertext?: string;
  nonce: string;
  publicKey: string;
  secretKey: string;
}

/** Runs one request through the native tool; its JSON answer. */
function nativeBox(request: BoxRequest): Promise<Record<string, string>> {
  return new Promise((resolve, reject) => {
    const tool = spawn(boxTool, [], { stdio: ['pipe', 'pipe', 'pipe'] });
    let output = '';
    let errors = '';
    tool.stdout.on('data', (chunk: Buffer) => (output += chunk.toString()));
    tool.stderr.on('data', (chunk: Buffer) => (errors += chunk.toString()));
    tool.on('error', reject);
    tool.on('close', (status) => {
      if (status === 0) resolve(JSON.parse(output) as Record<string, string>);
      else reject(new Error(`velto-box-tool exited with ${String(status)}: ${errors}`));
    });
    tool.stdin.end(JSON.stringify(request));
  });
}

const base64Utf8 = (text: string) => Buffer.from(text, 'utf8').toString('base64');

function damaged(base64: string): string {
  const bytes = Buffer.from(base64, 'base64');
  bytes[bytes.length - 1] = (bytes[bytes.length - 1] ?? 0) ^ 0x01;
  return bytes.toString('base64');
}

describe('direct-message boxes and native libsodium', () => {
  let alice: KeyPair;
  let bob: KeyPair;

  beforeAll(async () => {
    if (!existsSync(boxTool)) throw new Error(`"${boxTool}" is missing: set VELTO_BOX_TOOL to a built velto-box-tool`);
    await initCrypto();
    [alice, bob] = [generateKeyPair(), generateKeyPair()];
  });

  const texts = [
    ['the empty text', ''],
    ['plain ASCII', 'See you at the harbour at six.'],
    ['non-ASCII text', 'Grüße aus Köln — 東京で会いましょう 🌙'],
    ['a long text', 'x'.repeat(70_000)],
  ];

  test.each(texts)('%s sealed by the interface opens natively, from either end', async (_, text) => {
    const sealed = encryptDirectMessage(text, bob.publicKey, alice.secretKey);
    for (const [peer, own] of [
      [alice, bob],
      [bob, alice],
    ] as const) {
      const opened = await nativeBox({
        op: 'open',
        ciphertext: sealed.ciphertext,
        nonce: sealed.nonce,
        publicKey: peer.publicKey,
        secretKey: own.secretKey,
      });
      expect(opened).toEqual({ message: base64Utf8(text) });
    }
  });

  test.each(texts)('%s sealed natively opens in the interface, from either end', async (_, text) => {
    const nonce = Buffer.from(crypto.getRandomValues(new Uint8Array(24))).toString('base64');
    const { ciphertext = '' } = await nativeBox({
      op: 'seal',
      message: base64Utf8(text),
      nonce,
      publicKey: alice.publicKey,
      secretKey: bob.secretKey,
    });
    expect(decryptDirectMessage(ciphertext, nonce, bob.publicKey, alice.secretKey)).toBe(text);
    expect(decryptDirectMessage(ciphertext, nonce, alice.publicKey, bob.secretKey)).toBe(text);
  });

  test('a damaged box opens on neither side', async () => {
    const sealed = encryptDirectMessage('transfer 10 coins', bob.publicKey, alice.secretKey);
    const nonce = sealed.nonce;
    const { ciphertext: nativeCiphertext = '' } = await nativeBox({
      op: 'seal',
      message: base64Utf8('transfer 10 coins'),
      nonce,
      publicKey: bob.publicKey,
      secretKey: alice.secretKey,
    });
    // Same keys and nonce: both sides made the very same box.
    expect(nativeCiphertext).toBe(sealed.ciphertext);

    const tampered = damaged(sealed.ciphertext);
    const native = await nativeBox({
      op: 'open',
      ciphertext: tampered,
      nonce,
      publicKey: alice.publicKey,
      secretKey: bob.secretKey,
    });
    expect(native).toEqual({ error: 'Decryption failed' });
    expect(() => decryptDirectMessage(tampered, nonce, alice.publicKey, bob.secretKey)).toThrow(DecryptionFailedError);
  });
});
