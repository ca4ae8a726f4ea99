// The login screen driven with the keyboard, as a person would. Its focus order: Username,
// Password, the submit button, then the footer's switch between logging in and registering.
import { waitFor } from './wait.ts';
import type { X11 } from './x11.ts';

const submitButton = { x: 300, y: 409 }; // drawn in the theme's accent (#5a8f6e)

/**
 * Waits until the form is drawn: after connecting, the page may still show the waiting screen
 * while its stores load, and keys typed there go nowhere.
 */
export async function waitForLoginForm(x11: X11, window: string): Promise<void> {
  await waitFor('the login form', async () => {
    const shot = await x11.screenshot(window);
    const at = (submitButton.y * shot.width + submitButton.x) * 3;
    const accent = [0x5a, 0x8f, 0x6e].every((value, channel) => Math.abs((shot.rgb[at + channel] ?? 0) - value) <= 8);
    return accent ? true : undefined;
  });
}

/** Fills both fields, replacing whatever they held; focus stays on Password. */
export async function typeCredentials(x11: X11, window: string, username: string, password: string): Promise<void> {
  await waitForLoginForm(x11, window);
  await x11.click(window, 400, 5); // above the card: Tab then starts from the top of the page
  await x11.key('Tab', 'ctrl+a');
  await x11.type(username);
  await x11.key('Tab', 'ctrl+a');
  await x11.type(password);
}

/** From the Password field: flips the form's mode with the footer's switch, then submits it. */
export async function switchModeAndSubmit(x11: X11): Promise<void> {
  await x11.key('Tab', 'Tab', 'Return', 'shift+Tab', 'Return');
}
