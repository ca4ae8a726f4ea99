// The words the conversations use about keys, shared by the step that alerts and the views that show.

/** Beside a message that travelled unsealed, which the relay could read or have written. */
export const NOT_ENCRYPTED = 'not encrypted';

/** Shown in place of a message that does not open with the sender's pinned key. */
export const UNVERIFIED_MESSAGE = '⚠ Could not verify this message';

export const keyChangedLine = (peer: string) => `${peer}'s security key changed.`;

export const sendingPausedNotice = (peer: string) => `Sending is paused until you accept ${peer}'s new key.`;

export const waitingForKeyNotice = (peer: string) => `Waiting for ${peer}'s security key…`;

export const noKeyNotice = (peer: string) => `Messages to ${peer} are not encrypted: they have no security key.`;

export const invalidKeyAlert = (peer: string) => `Cannot encrypt this message: ${peer}'s security key is invalid.`;

export const NO_OWN_KEY_ALERT = 'Cannot encrypt this message: your security key is not on this device.';
