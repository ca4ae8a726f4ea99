import { createContext, useContext } from 'react';
import type { KeyStores } from './crypto';

/**
 * The persistent stores, loaded before the interface mounts so that every read below is
 * synchronous; sign-in and the conversations read their keys and remembered credentials here.
 */
export const StoresContext = createContext<KeyStores | null>(null);

export function useStores(): KeyStores {
  const stores = useContext(StoresContext);
  if (stores === null) throw new Error('The persistent stores are not loaded');
  return stores;
}
