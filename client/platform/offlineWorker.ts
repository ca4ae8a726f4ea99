// Offline workers need an http(s) origin: WebKitGTK refuses them on the host's own
// velto:// scheme, so there the interface simply runs without one.
function offlineWorkerSupported(): boolean {
  const { protocol } = window.location;
  return 'serviceWorker' in navigator && (protocol === 'http:' || protocol === 'https:');
}

/** Registers the offline worker once the page has loaded, where the web view allows it. */
export function registerOfflineWorkerAfterLoad(): void {
  if (!offlineWorkerSupported()) return;
  window.addEventListener('load', () => {
    navigator.serviceWorker.register('/service-worker.js').then(
      (registration) => {
        console.log('✅ Service Worker registered:', registration);
      },
      (error: unknown) => {
        console.error('❌ Service Worker registration failed:', error);
      },
    );
  });
}
