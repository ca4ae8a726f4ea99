import { type CredentialBackend, SECRET_NAMES, type SecretName } from './credentialStore.ts';

/** What the desktop host's credential handler accepts; it refuses anything else. */
type CredentialRequest =
  | { op: 'load' }
  | { op: 'set'; name: SecretName; value: string }
  | { op: 'remove'; name: SecretName };

/** A WebKit script message handler with a reply: postMessage resolves with the host's answer. */
interface CredentialHandler {
  postMessage(request: CredentialRequest): Promise<unknown>;
}

/** The part of the page's global object the desktop host adds. */
interface HostGlobal {
  webkit?: { messageHandlers?: { veltoCredentials?: CredentialHandler } };
}

function isSecretName(name: string): name is SecretName {
  return (SECRET_NAMES as readonly string[]).includes(name);
}

/**
 * The system keyring behind the desktop host's bridge, or undefined in a plain browser (no such
 * handler), where secrets then stay in memory.
 */
export function hostCredentialBackend(host: object = globalThis): CredentialBackend | undefined {
  const handler = (host as HostGlobal).webkit?.messageHandlers?.veltoCredentials;
  if (handler === undefined) return undefined;
  return {
    load: async () => loadedSecrets(await handler.postMessage({ op: 'load' })),
    write: async (name, value) => {
      await handler.postMessage(value === null ? { op: 'remove', name } : { op: 'set', name, value });
    },
  };
}

/** Checks the host's answer to a load: an object with a string for each stored secret, nothing else. */
function loadedSecrets(reply: unknown): Partial<Record<SecretName, string>> {
  if (typeof reply !== 'object' || reply === null || Array.isArray(reply)) {
    throw new Error('The credential store answered a load with something other than an object');
  }
  const loaded: Partial<Record<SecretName, string>> = {};
  for (const [name, value] of Object.entries(reply as Record<string, unknown>)) {
    if (!isSecretName(name) || typeof value !== 'string') {
      throw new Error('The credential store answered a load with an unexpected entry');
    }
    loaded[name] = value;
  }
  return loaded;
}
