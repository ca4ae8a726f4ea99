import { createRoot } from 'react-dom/client';
import './index.css';
import { registerOfflineWorkerAfterLoad } from './platform/offlineWorker';
import { AppRoot } from './relay/AppRoot';
import { CrashBoundary } from './relay/CrashBoundary';

registerOfflineWorkerAfterLoad();

const rootElement = document.getElementById('root');
if (rootElement === null) throw new Error('The start page has no element with id "root"');
// No StrictMode: its double mount would open a second relay socket.
createRoot(rootElement).render(
  <CrashBoundary>
    <AppRoot />
  </CrashBoundary>,
);
