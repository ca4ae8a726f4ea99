import { beforeEach, expect, test } from 'vitest';
import type { DesktopNotifications } from '../../platform/notifications';
import { captureConsoleLines } from '../../testing/consoleLines';
import { messageAlerts } from './messageAlert';

let consoleLines: unknown[][];
beforeEach(() => {
  consoleLines = captureConsoleLines();
});

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

interface FakeSettings {
  notifications?: 'none' | NotificationPermission;
  toneFails?: boolean;
  postFails?: boolean;
  /** What the user answers when asked; 'fails' rejects the request. */
  answer?: NotificationPermission | 'fails';
}

/** A platform recording, in order, every tone, notification, request and alert. */
function fakePlatform({ notifications = 'granted', toneFails = false, postFails = false, answer }: FakeSettings) {
  const events: string[] = [];
  let permission: NotificationPermission = notifications === 'none' ? 'default' : notifications;
  const desktop: DesktopNotifications = {
    permission: () => permission,
    requestPermission: () => {
      events.push('request');
      if (answer === undefined) throw new Error('the test gave no answer');
      if (answer === 'fails') return Promise.reject(new Error('prompt failed'));
      permission = answer;
      return Promise.resolve(answer);
    },
    post: (title, content) => {
      events.push(`notification "${title}" / "${content.body}" / ${content.icon}`);
      const withdraw = () => {
        events.push(`withdrawn "${content.body}"`);
      };
      return postFails ? Promise.reject(new Error('post failed')) : Promise.resolve({ withdraw });
    },
  };
  const alerts = messageAlerts({
    playTone: () => {
      events.push('tone');
      if (toneFails) throw new Error('no audio output');
    },
    notifications: () => (notifications === 'none' ? undefined : desktop),
    showAlert: (text) => {
      events.push(`alert "${text}"`);
    },
  });
  return { alerts, events };
}

const notification = (title: string, body: string) => `notification "${title}" / "${body}" / /icon-192.png`;
const title = 'New message from bob';

test.each<[string, FakeSettings, string, string, boolean, string[]]>([
  ['sound on, permission granted', {}, title, 'hi', true, ['tone', notification(title, 'hi')]],
  ['sound off', {}, title, 'hi', false, [notification(title, 'hi')]],
  ['an empty text', {}, title, '', true, ['tone']],
  ['an empty title', {}, '', 'hi', true, ['tone']],
  ['permission not asked yet', { notifications: 'default' }, title, 'hi', true, ['tone']],
  ['permission denied', { notifications: 'denied' }, title, 'hi', true, ['tone']],
  ['no desktop notifications', { notifications: 'none' }, title, 'hi', true, ['tone']],
  ['sound off, empty text', {}, title, '', false, []],
])('a message alert with %s', async (_, settings, alertTitle, body, soundEnabled, expected) => {
  const { alerts, events } = fakePlatform(settings);
  alerts.raiseMessageAlert(alertTitle, body, soundEnabled, 'bob');
  await settle();
  expect(events).toEqual(expected);
  expect(consoleLines).toEqual([]);
});

test('a tone that cannot play is logged, and the notification still goes out', async () => {
  const { alerts, events } = fakePlatform({ toneFails: true });
  alerts.raiseMessageAlert(title, 'hi', true, 'bob');
  await settle();
  expect(events).toEqual(['tone', notification(title, 'hi')]);
  expect(consoleLines).toEqual([['Error playing sound:', new Error('no audio output')]]);
});

test('reading a conversation withdraws its notifications still shown, and only those', async () => {
  const { alerts, events } = fakePlatform({});
  alerts.raiseMessageAlert(title, 'one', false, 'bob');
  alerts.raiseMessageAlert('#general - ann', 'two', false, 'channel 7');
  alerts.raiseMessageAlert(title, 'three', false, 'bob');
  await settle();
  events.length = 0;
  alerts.withdrawMessageAlerts('bob');
  alerts.withdrawMessageAlerts('bob');
  alerts.withdrawMessageAlerts('carol');
  expect(events).toEqual(['withdrawn "one"', 'withdrawn "three"']);
});

test('a notification that fails to post is logged, not thrown', async () => {
  const { alerts } = fakePlatform({ postFails: true });
  alerts.showDesktopNotification(title, 'hi');
  await settle();
  expect(consoleLines).toEqual([['Error showing notification:', new Error('post failed')]]);
});

const confirmation = notification('Notifications Enabled', 'You will now receive messages!');

test.each<[string, FakeSettings, string[], unknown[][]]>([
  ['granted', { notifications: 'default', answer: 'granted' }, ['request', confirmation], []],
  // Asking again when already granted confirms again.
  ['granted again', { notifications: 'granted', answer: 'granted' }, ['request', confirmation], []],
  ['denied', { notifications: 'default', answer: 'denied' }, ['request'], []],
  ['dismissed', { notifications: 'default', answer: 'default' }, ['request'], []],
  [
    'a failed request',
    { notifications: 'default', answer: 'fails' },
    ['request'],
    [['Error requesting permission:', new Error('prompt failed')]],
  ],
  [
    'no desktop notifications',
    { notifications: 'none' },
    ['alert "This browser does not support desktop notifications"'],
    [],
  ],
])('asking for permission, %s', async (_, settings, expectedEvents, expectedLines) => {
  const { alerts, events } = fakePlatform(settings);
  alerts.requestNotificationPermission();
  await settle();
  expect(events).toEqual(expectedEvents);
  expect(consoleLines).toEqual(expectedLines);
});
