import { showAlert } from '../../platform/dialogs';
import { type DesktopNotifications, type PostedNotification, desktopNotifications } from '../../platform/notifications';
import { playTone } from '../../platform/tone';

const ICON = '/icon-192.png';

/** What alerts need of the platform; tests pass fakes. */
export interface AlertPlatform {
  readonly playTone: () => void;
  /** Read at each use; undefined where the platform offers no desktop notifications. */
  readonly notifications: () => DesktopNotifications | undefined;
  readonly showAlert: (text: string) => void;
}

export interface MessageAlerts {
  /**
   * The tone (when the sound is on), then a notification when both texts are non-empty, kept until
   * `conversation` (any key naming where the message was sent) is read.
   */
  readonly raiseMessageAlert: (title: string, body: string, soundEnabled: boolean, conversation: string) => void;
  /** Takes back the notifications of `conversation` still on screen: it has been read. */
  readonly withdrawMessageAlerts: (conversation: string) => void;
  /** Posts one notification if permission is granted; otherwise does nothing. */
  readonly showDesktopNotification: (title: string, body: string) => void;
  /** Asks for permission and, once granted, confirms it with a notification. */
  readonly requestNotificationPermission: () => void;
}

export function messageAlerts(platform: AlertPlatform): MessageAlerts {
  const unread = new Map<string, PostedNotification[]>();

  function showDesktopNotification(title: string, body: string, conversation?: string): void {
    const notifications = platform.notifications();
    if (notifications?.permission() !== 'granted') return;
    notifications.post(title, { body, icon: ICON }).then(
      (posted) => {
        if (conversation !== undefined) unread.set(conversation, [...(unread.get(conversation) ?? []), posted]);
      },
      (failure: unknown) => {
        console.error('Error showing notification:', failure);
      },
    );
  }

  async function askForPermission(notifications: DesktopNotifications): Promise<void> {
    try {
      const answer = await notifications.requestPermission();
      if (answer === 'granted') showDesktopNotification('Notifications Enabled', 'You will now receive messages!');
    } catch (failure) {
      console.error('Error requesting permission:', failure);
    }
  }

  return {
    raiseMessageAlert: (title, body, soundEnabled, conversation) => {
      if (soundEnabled) {
        try {
          platform.playTone();
        } catch (failure) {
          console.error('Error playing sound:', failure);
        }
      }
      if (title !== '' && body !== '') showDesktopNotification(title, body, conversation);
    },
    withdrawMessageAlerts: (conversation) => {
      for (const posted of unread.get(conversation) ?? []) posted.withdraw();
      unread.delete(conversation);
    },
    showDesktopNotification: (title, body) => {
      showDesktopNotification(title, body);
    },
    requestNotificationPermission: () => {
      const notifications = platform.notifications();
      if (notifications === undefined) {
        platform.showAlert('This browser does not support desktop notifications');
        return;
      }
      void askForPermission(notifications);
    },
  };
}

export const { raiseMessageAlert, withdrawMessageAlerts, showDesktopNotification, requestNotificationPermission } =
  messageAlerts({ playTone, notifications: desktopNotifications, showAlert });
