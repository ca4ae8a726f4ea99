import { createRoot } from 'react-dom/client';
import './index.css';
import { initCrypto } from './identity/crypto';
import { StoresContext } from './identity/storesContext';
import { loadCredentialStore } from './platform/credentialStore';
import { hostCredentialBackend } from './platform/hostCredentialBackend';
import { localKeyValueStore } from './platform/keyValueStore';
import { registerOfflineWorkerAfterLoad } from './platform/offlineWorker';
import { webSocketTransport } from './platform/socket';
import { AppRoot } from './app/AppRoot';
import { CrashBoundary } from './app/CrashBoundary';

async function start(rootElement: HTMLElement): Promise<void> {
  registerOfflineWorkerAfterLoad();
  // Reads of keys and remembered secrets are synchronous, so both are ready before anything mounts.
  const [, secrets] = await Promise.all([initCrypto(), loadCredentialStore(hostCredentialBackend())]);
  const stores = { plain: localKeyValueStore(), secrets };
  // No StrictMode: its double mount would open a second relay socket.
  createRoot(rootElement).render(
    <StoresContext value={stores}>
      <CrashBoundary>
        <AppRoot transport={webSocketTransport} />
      </CrashBoundary>
    </StoresContext>,
  );
}

const rootElement = document.getElementById('root');
if (rootElement === null) throw new Error('The start page has no element with id "root"');
start(rootElement).catch((failure: unknown) => {
  console.error('Uncaught error:', failure);
});
