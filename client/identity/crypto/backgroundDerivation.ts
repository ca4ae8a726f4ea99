import { afterNextPaint } from '../../platform/paint';
import { type AccountKeys, type AccountParams, deriveAccountKeys, freshAccountParams } from './accountKeys';
import type { DerivationReply, DerivationRequest } from './derivationWorker';

export interface Derivation {
  readonly keys: AccountKeys;
  /** The params derived under: the ones given, or a new account's. */
  readonly params: AccountParams;
}

/**
 * Derives the account keys of `password` under `params`, or under fresh params when null. It runs
 * in a worker of its own, so the window keeps drawing for the second it takes and the worker's
 * memory (a quarter of a gigabyte by default) is returned when it ends; where no worker starts,
 * on the page once it has drawn what it shows meanwhile.
 */
export async function deriveInBackground(password: string, params: AccountParams | null): Promise<Derivation> {
  const chosen = params ?? freshAccountParams();
  let keys: AccountKeys;
  try {
    keys = await inWorker({ password, params: chosen });
  } catch (failure) {
    console.log('Deriving the keys on the page:', String(failure));
    await afterNextPaint();
    keys = deriveAccountKeys(password, chosen);
  }
  return { keys, params: chosen };
}

function inWorker(request: DerivationRequest): Promise<AccountKeys> {
  if (typeof Worker !== 'function') return Promise.reject(new Error('No workers here'));
  const worker = new Worker(new URL('./derivationWorker.ts', import.meta.url), { type: 'module' });
  return new Promise<AccountKeys>((resolve, reject) => {
    worker.onmessage = ({ data }: MessageEvent<DerivationReply>) => {
      if ('error' in data) reject(new Error(data.error));
      else resolve(data);
    };
    worker.onerror = (event) => {
      event.preventDefault();
      reject(new Error('The key derivation worker did not start'));
    };
    worker.postMessage(request);
  }).finally(() => {
    worker.terminate();
  });
}
