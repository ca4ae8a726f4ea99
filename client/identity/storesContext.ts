import { createContext, useContext } from 'react';
import type { KeyStores } from './crypto';

/**
 * The persistent stores, loaded once so that every read below is synchronous; sign-in and the
 * conversations read their keys and remembered credentials here. Null while they load.
 */
export const StoresContext = createContext<KeyStores | null>(null);

/** The stores, or null while they load: the root draws and dials the relay meanwhile. */
export function useStoresOnceLoaded(): KeyStores | null {
  return useContext(StoresContext);
}

/** The stores, for the views that appear only once they are loaded. */
export function useStores(): KeyStores {
  const stores = useContext(StoresContext);
  if (stores === null) throw new Error('The persistent stores are not loaded');
  return stores;
}
