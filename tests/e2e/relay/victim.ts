// The user the availability table watches: an account of its own on an address no attack uses,
// signing in with its password on a new connection and asking for one thing.
import { LoadClient, password } from './loadClient';

export const victimName = 'victim';
const victimAddress = '127.0.0.2';

/** How long one sign-in took, connection included, and then one request; or why it failed. */
export type Probe = { readonly signInMs: number; readonly servedMs: number } | { readonly failure: string };

export async function registerVictim(url: string): Promise<void> {
  const client = await LoadClient.connect(url, victimAddress);
  await client.ask({ type: 'REGISTER', username: victimName, password }, 'REGISTER_SUCCESS');
  await client.close();
}

export async function probeVictim(url: string): Promise<Probe> {
  const started = performance.now();
  let client: LoadClient | undefined;
  try {
    client = await LoadClient.connect(url, victimAddress);
    await client.ask({ type: 'LOGIN', username: victimName, password }, 'LOGIN_SUCCESS');
    const signedIn = performance.now();
    await client.ask({ type: 'FETCH_CONVERSATIONS' }, 'ALL_CONVERSATIONS');
    return { signInMs: signedIn - started, servedMs: performance.now() - signedIn };
  } catch (error) {
    return { failure: error instanceof Error ? error.message : String(error) };
  } finally {
    await client?.close();
  }
}
