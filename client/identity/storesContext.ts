import { createContext } from 'react';
import type { KeyStores } from './crypto';

/**
 * The persistent stores, loaded before the interface mounts so that every read below is
 * synchronous; sign-in and the conversations read their keys and remembered credentials here.
 */
export const StoresContext = createContext<KeyStores | null>(null);
