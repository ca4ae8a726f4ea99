/** What a notification carries besides its title. */
export interface NotificationContent {
  readonly body: string;
  readonly icon: string;
}

/** One notification on screen, which the page can take back. */
export interface PostedNotification {
  withdraw(): void;
}

/** The platform's desktop notifications, where it offers them. */
export interface DesktopNotifications {
  permission(): NotificationPermission;
  /** Asks the user, where the platform has not had an answer yet; resolves with the answer. */
  requestPermission(): Promise<NotificationPermission>;
  /**
   * Shows one notification: through the offline worker's registration where one is registered, so
   * the worker handles clicks on it, otherwise directly.
   */
  post(title: string, content: NotificationContent): Promise<PostedNotification>;
}

interface Closable {
  close(): void;
}

interface ShownDirectly extends Closable {
  addEventListener(type: 'close', listener: () => void): void;
}

interface WorkerRegistration {
  showNotification(title: string, options: NotificationOptions): Promise<void>;
  getNotifications(filter: { tag: string }): Promise<readonly Closable[]>;
}

/** The parts of the page's global object that notifications use; absent where not offered. */
export interface NotificationScope {
  Notification?: {
    readonly permission: NotificationPermission;
    requestPermission(): Promise<NotificationPermission>;
    new (title: string, options: NotificationOptions): ShownDirectly;
  };
  crypto: { randomUUID(): string };
  navigator: {
    serviceWorker?: {
      getRegistration(): Promise<WorkerRegistration | undefined>;
      readonly ready: Promise<WorkerRegistration>;
    };
  };
}

/** The desktop notifications of `scope`, or undefined where it offers none. */
export function desktopNotifications(scope: NotificationScope = globalThis): DesktopNotifications | undefined {
  const { Notification: NotificationClass } = scope;
  if (NotificationClass === undefined) return undefined;
  return {
    permission: () => NotificationClass.permission,
    requestPermission: () => NotificationClass.requestPermission(),
    post: async (title, content) => {
      // A tag of its own: a shared one would make each notification silently replace the last.
      const tag = scope.crypto.randomUUID();
      const options = { body: content.body, icon: content.icon, tag };
      const workers = scope.navigator.serviceWorker;
      // Where the web view refuses workers (the desktop host's own scheme) asking for the registration
      // may fail too; `ready` would never settle without one, so it is awaited only when there is one.
      const registration = await workers?.getRegistration().catch(() => undefined);
      if (workers === undefined || registration === undefined) {
        const shown = new NotificationClass(title, options);
        // WebKit withdraws a notification whose object is collected while nothing listens to it;
        // a listener keeps it on screen until it closes.
        shown.addEventListener('close', ignore);
        return { withdraw: () => { shown.close(); } };
      }
      const ready = await workers.ready;
      await ready.showNotification(title, options);
      return {
        withdraw: () => {
          ready.getNotifications({ tag }).then(closeAll, ignore);
        },
      };
    },
  };
}

function closeAll(notifications: readonly Closable[]): void {
  for (const notification of notifications) notification.close();
}

const ignore = () => undefined;
