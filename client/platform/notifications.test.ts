import { expect, test } from 'vitest';
import { desktopNotifications, type NotificationScope } from './notifications';

type Shown = [how: string, title: string, options: NotificationOptions];

/** A page global whose notifications record how each was shown. */
function fakeScope(workers: 'none' | 'unregistered' | 'refused' | 'registered') {
  const shown: Shown[] = [];
  let readyRead = false;
  let becomeReady = () => {};
  const registration = (how: string) => ({
    showNotification: (title: string, options: NotificationOptions) => {
      shown.push([how, title, options]);
      return Promise.resolve();
    },
  });
  const ready = new Promise<ReturnType<typeof registration>>((resolve) => {
    becomeReady = () => {
      resolve(registration('the ready registration'));
    };
  });
  const NotificationClass = class {
    static permission: NotificationPermission = 'default';
    static requestPermission() {
      NotificationClass.permission = 'granted';
      return Promise.resolve(NotificationClass.permission);
    }
    constructor(
      readonly title: string,
      options: NotificationOptions,
    ) {
      shown.push(['directly', title, options]);
    }
  };
  const serviceWorker = {
    getRegistration: () => {
      if (workers === 'refused') return Promise.reject(new TypeError('no workers on this scheme'));
      return Promise.resolve(workers === 'registered' ? registration('the found registration') : undefined);
    },
    get ready() {
      readyRead = true;
      return ready;
    },
  };
  const scope: NotificationScope = {
    Notification: NotificationClass,
    navigator: workers === 'none' ? {} : { serviceWorker },
  };
  return { scope, shown, becomeReady, NotificationClass, readyRead: () => readyRead };
}

const content = { body: 'hi', icon: '/icon-192.png' };

function offered(scope: NotificationScope) {
  const notifications = desktopNotifications(scope);
  if (notifications === undefined) throw new Error('notifications are not offered');
  return notifications;
}
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

test('not offered where the page has no Notification', () => {
  expect(desktopNotifications({ navigator: {} })).toBeUndefined();
});

test('reads the permission at each call and asks the platform', async () => {
  const { scope, NotificationClass } = fakeScope('none');
  const notifications = offered(scope);
  expect(notifications.permission()).toBe('default');
  await expect(notifications.requestPermission()).resolves.toBe('granted');
  expect(notifications.permission()).toBe('granted');
  NotificationClass.permission = 'denied';
  expect(notifications.permission()).toBe('denied');
});

test.each([
  ['no worker facility', 'none'],
  ['no worker registered', 'unregistered'],
  ['a web view that refuses workers', 'refused'],
] as const)('with %s, posts directly without waiting for a worker', async (_, workers) => {
  const { scope, shown, readyRead } = fakeScope(workers);
  await offered(scope).post('New message from bob', content);
  expect(shown).toEqual([['directly', 'New message from bob', content]]);
  expect(readyRead()).toBe(false);
});

test('with a registered worker, waits until it is ready and posts through the ready registration', async () => {
  const { scope, shown, becomeReady } = fakeScope('registered');
  const notifications = offered(scope);
  const posts = [notifications.post('first', content), notifications.post('second', content)];
  await settle();
  expect(shown).toEqual([]);
  becomeReady();
  await Promise.all(posts);
  expect(shown).toEqual([
    ['the ready registration', 'first', content],
    ['the ready registration', 'second', content],
  ]);
});
