import type { Guild } from '../../relay/protocol';
import { settings } from '../../settings';

const CODE_LENGTH = 8;

/**
 * A guild's invite code: the first 8 characters of its id, all of it when shorter. Counted in code
 * points so that an odd id can never yield half a character.
 */
export function inviteCode(guildId: string): string {
  return Array.from(guildId).slice(0, CODE_LENGTH).join('');
}

export function inviteLink(code: string, base: string = settings.inviteLinkBase): string {
  return `${base}/invite/${code}`;
}

/** The guild an invite code opens: the first whose id starts with it, letter case included. */
export const guildOfInvite = (guilds: readonly Guild[], code: string): Guild | undefined =>
  guilds.find((guild) => guild.id.startsWith(code));

const isCodeCharacter = (char: string) => /^[A-Za-z0-9]$/.test(char);

/**
 * The code of the first invite link in `content`: the exact base (letter case included), "/invite/",
 * then one or more ASCII letters and digits, which all belong to the code. Null when there is none.
 */
export function findInviteCode(content: string, base: string = settings.inviteLinkBase): string | null {
  const prefix = `${base}/invite/`;
  // indexOf rather than a RegExp, so the base is matched literally whatever characters it holds.
  for (let at = content.indexOf(prefix); at !== -1; at = content.indexOf(prefix, at + 1)) {
    const start = at + prefix.length;
    let end = start;
    while (end < content.length && isCodeCharacter(content.charAt(end))) end += 1;
    if (end > start) return content.slice(start, end);
  }
  return null;
}
