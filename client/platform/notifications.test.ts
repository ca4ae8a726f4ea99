import { expect, test } from 'vitest';
import { desktopNotifications, type NotificationScope } from './notifications';

type Shown = [how: string, title: string, options: NotificationOptions];

/** A page global whose notifications record how each was shown, and the tags of those closed. */
function fakeScope(workers: 'none' | 'unregistered' | 'refused' | 'registered') {
  const shown: Shown[] = [];
  const closed: (string | undefined)[] = [];
  const listenedTo: string[] = [];
  let readyRead = false;
  let becomeReady = () => {};
  let uuids = 0;
  const registration = (how: string) => ({
    showNotification: (title: string, options: NotificationOptions) => {
      shown.push([how, title, options]);
      return Promise.resolve();
    },
    getNotifications: ({ tag }: { tag: string }) =>
      Promise.resolve(
        shown
          .filter(([, , options]) => options.tag === tag)
          .map(() => ({ close: () => { closed.push(tag); } })),
      ),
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
      readonly options: NotificationOptions,
    ) {
      shown.push(['directly', title, options]);
    }
    close() {
      closed.push(this.options.tag);
    }
    addEventListener(type: string) {
      listenedTo.push(type);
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
    crypto: { randomUUID: () => `uuid-${String(++uuids)}` },
    navigator: workers === 'none' ? {} : { serviceWorker },
  };
  return { scope, shown, closed, listenedTo, becomeReady, NotificationClass, readyRead: () => readyRead };
}

const content = { body: 'hi', icon: '/icon-192.png' };
const tagged = (tag: string) => ({ ...content, tag });

function offered(scope: NotificationScope) {
  const notifications = desktopNotifications(scope);
  if (notifications === undefined) throw new Error('notifications are not offered');
  return notifications;
}
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

test('not offered where the page has no Notification', () => {
  expect(desktopNotifications({ crypto, navigator: {} })).toBeUndefined();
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
  const { scope, shown, listenedTo, readyRead } = fakeScope(workers);
  await offered(scope).post('New message from bob', content);
  expect(shown).toEqual([['directly', 'New message from bob', tagged('uuid-1')]]);
  expect(readyRead()).toBe(false);
  // Listened to, so that it stays on screen when the page drops it.
  expect(listenedTo).toEqual(['close']);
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
    ['the ready registration', 'first', tagged('uuid-1')],
    ['the ready registration', 'second', tagged('uuid-2')],
  ]);
});

test.each(['none', 'registered'] as const)('with workers %s, a withdrawal closes that notification alone', async (workers) => {
  const { scope, closed, becomeReady } = fakeScope(workers);
  becomeReady();
  const notifications = offered(scope);
  const [first] = [await notifications.post('first', content), await notifications.post('second', content)];
  first.withdraw();
  await settle();
  expect(closed).toEqual(['uuid-1']);
});
