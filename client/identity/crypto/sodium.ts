import sodium from 'libsodium-wrappers-sumo';

let initialised = false;

/** Loads libsodium's WebAssembly; the start-up awaits it before the interface mounts. */
export async function initCrypto(): Promise<void> {
  await sodium.ready;
  initialised = true;
}

/** libsodium, once `initCrypto` has finished (before that its functions do not exist yet). */
export function readySodium(): typeof sodium {
  if (!initialised) throw new Error('initCrypto() must finish before any key or message operation');
  return sodium;
}
