import type { Id, RelayRequest, Role } from '../../../relay/protocol';

/**
 * The role editor's working copy, taken when the editor opens; later events about the role leave
 * it alone. Position is optional here because the update must simply omit a value the role lacks.
 */
export interface RoleCopy {
  readonly id: Id;
  readonly name: string;
  readonly color: string;
  readonly hoist?: Role['hoist'];
  readonly position?: number;
}

/** The switch stores numbers once used, so a toggled boolean goes back to the relay as 0 or 1. */
export const toggledHoist = (hoist: Role['hoist']): 0 | 1 => (hoist ? 0 : 1);

const HEX_COLOR = /^#[0-9a-f]{6}$/i;

/** The value a colour picker can show for the typed text: black for anything it cannot hold. */
export const pickerColor = (text: string): string => (HEX_COLOR.test(text) ? text.toLowerCase() : '#000000');

/** Name and colour go as typed: the relay, not the editor, decides what it accepts. */
export const roleUpdateRequest = (guildId: string, copy: RoleCopy): RelayRequest => ({
  type: 'UPDATE_ROLE',
  guildId,
  roleId: copy.id,
  name: copy.name,
  color: copy.color,
  hoist: copy.hoist,
  position: copy.position,
});
