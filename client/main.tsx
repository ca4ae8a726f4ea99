import { createRoot } from 'react-dom/client';
import './index.css';
import { type KeyStores, initCrypto } from './identity/crypto';
import { StoresContext } from './identity/storesContext';
import { loadCredentialStore } from './platform/credentialStore';
import { hostCredentialBackend } from './platform/hostCredentialBackend';
import { localKeyValueStore } from './platform/keyValueStore';
import { registerOfflineWorkerAfterLoad } from './platform/offlineWorker';
import { afterNextPaint } from './platform/paint';
import { webSocketTransport } from './platform/socket';
import { AppRoot } from './app/AppRoot';
import { CrashBoundary } from './app/CrashBoundary';
import { SignedInViewsChunk } from './app/signedInViews';

function start(rootElement: HTMLElement): void {
  registerOfflineWorkerAfterLoad();
  const root = createRoot(rootElement);
  const views = new SignedInViewsChunk();
  // No StrictMode: its double mount would open a second relay socket.
  const draw = (stores: KeyStores | null) => {
    root.render(
      <StoresContext value={stores}>
        <CrashBoundary>
          <AppRoot transport={webSocketTransport} views={views} />
        </CrashBoundary>
      </StoresContext>,
    );
  };
  // The waiting screen and the relay connection come at once; a keyring can take seconds to answer,
  // and only signing in needs it (and libsodium). libsodium and the signed-in views are fetched
  // once the first frame is drawn, beside the relay connection.
  draw(null);
  const firstFrame = afterNextPaint();
  firstFrame.then(() => views.fetch()).catch(() => {
    // Drawing them reports the failure; until then nothing needs them.
  });
  Promise.all([firstFrame.then(initCrypto), loadCredentialStore(hostCredentialBackend())]).then(
    ([, secrets]) => {
      draw({ plain: localKeyValueStore(), secrets });
    },
    (failure: unknown) => {
      console.error('Uncaught error:', failure);
    },
  );
}

const rootElement = document.getElementById('root');
if (rootElement === null) throw new Error('The start page has no element with id "root"');
start(rootElement);
