// Offline worker: answers from the network first and keeps a copy of every response,
// so a page that loaded once still loads when the network fails.
const CACHE_NAME = 'velto-v1';

self.addEventListener('install', () => {
  console.log('Service Worker installing...');
  self.skipWaiting();
});

self.addEventListener('activate', (event) => {
  const deleteOtherCaches = caches.keys().then((names) =>
    Promise.all(
      names
        .filter((name) => name !== CACHE_NAME)
        .map((name) => {
          console.log('Deleting old cache:', name);
          return caches.delete(name);
        }),
    ),
  );
  event.waitUntil(Promise.all([deleteOtherCaches, self.clients.claim()]));
});

self.addEventListener('fetch', (event) => {
  const { request } = event;
  event.respondWith(
    fetch(request).then(
      (response) => {
        // Not awaited: the page gets its answer now; a copy that cannot be stored
        // (a POST, a partial response) is simply not kept.
        const copy = response.clone();
        caches
          .open(CACHE_NAME)
          .then((cache) => cache.put(request, copy))
          .catch(() => undefined);
        return response;
      },
      () => caches.match(request).then((stored) => stored ?? Response.error()),
    ),
  );
});

self.addEventListener('push', (event) => {
  console.log('Push received:', event);
  // A payload that is not JSON throws here, and so shows no notification.
  const data = event.data ? event.data.json() : {};
  event.waitUntil(
    self.registration.showNotification(data.title || 'Velto', {
      body: data.body || 'New message',
      icon: '/icon-192.png',
      badge: '/icon-192.png',
      tag: data.tag || 'velto-notification',
      data,
      requireInteraction: false,
      vibrate: [200, 100, 200],
    }),
  );
});

self.addEventListener('notificationclick', (event) => {
  console.log('Notification clicked:', event);
  event.notification.close();
  event.waitUntil(self.clients.openWindow(event.notification.data?.url || '/'));
});

self.addEventListener('sync', (event) => {
  if (event.tag === 'sync-messages') {
    console.log('Syncing offline messages...');
  }
});
