/** What a notification carries besides its title. */
export interface NotificationContent {
  readonly body: string;
  readonly icon: string;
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
  post(title: string, content: NotificationContent): Promise<void>;
}

interface WorkerRegistration {
  showNotification(title: string, options: NotificationOptions): Promise<void>;
}

/** The parts of the page's global object that notifications use; absent where not offered. */
export interface NotificationScope {
  Notification?: {
    readonly permission: NotificationPermission;
    requestPermission(): Promise<NotificationPermission>;
    new (title: string, options: NotificationOptions): unknown;
  };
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
      const options = { body: content.body, icon: content.icon };
      const workers = scope.navigator.serviceWorker;
      // Where the web view refuses workers (the desktop host's own scheme) asking for the registration
      // may fail too; `ready` would never settle without one, so it is awaited only when there is one.
      const registration = await workers?.getRegistration().catch(() => undefined);
      if (workers !== undefined && registration !== undefined) {
        await (await workers.ready).showNotification(title, options);
      } else {
        new NotificationClass(title, options);
      }
    },
  };
}
