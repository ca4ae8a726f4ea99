import type Sodium from 'libsodium-wrappers-sumo';

let sodium: typeof Sodium | null = null;

/**
 * Loads libsodium, its script and its WebAssembly, in a chunk of its own: the start page draws
 * without it, and only key and message operations wait for it.
 */
export async function initCrypto(): Promise<void> {
  if (sodium !== null) return;
  const { default: library } = await import('libsodium-wrappers-sumo');
  await library.ready;
  sodium = library;
}

/** libsodium, once `initCrypto` has finished (before that its functions do not exist yet). */
export function readySodium(): typeof Sodium {
  if (sodium === null) throw new Error('initCrypto() must finish before any key or message operation');
  return sodium;
}
