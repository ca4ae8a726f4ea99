import { Check } from 'lucide-react';
import type { Role } from '../../../relay/protocol';

export interface MemberRolesProps {
  readonly roles: readonly Role[];
  readonly isTicked: (role: Role) => boolean;
  readonly onTick: (role: Role) => void;
  readonly onSave: () => void;
}

/** The expanded member's panel: one tick box per guild role, and the button that sends the ticks. */
export function MemberRoles({ roles, isTicked, onTick, onSave }: MemberRolesProps) {
  return (
    <div className="bg-settings-raised px-3 pb-3">
      <h4 className="mt-4 mb-2 text-xs font-bold text-gray-400 uppercase">Roles</h4>
      {roles.length === 0 ? (
        <p className="my-2 text-sm text-gray-500 italic">No roles available</p>
      ) : (
        <div className="space-y-1">
          {roles.map((role, index) => {
            const ticked = isTicked(role);
            return (
              <button
                // Role ids may repeat in a hostile list; the position keeps keys apart.
                key={`${String(index)}:${String(role.id)}`}
                type="button"
                role="checkbox"
                aria-checked={ticked}
                onClick={() => {
                  onTick(role);
                }}
                className="group flex w-full items-center justify-between gap-2 rounded p-2 text-left hover:bg-settings-field"
              >
                <span className="flex min-w-0 items-center gap-2">
                  <span className="size-3 shrink-0 rounded-full" style={{ backgroundColor: role.color }} />
                  <span className="truncate font-medium text-gray-200">{role.name}</span>
                </span>
                <span
                  className={`relative flex size-5 shrink-0 items-center justify-center rounded border ${
                    ticked ? 'border-white bg-white' : 'border-gray-500 group-hover:border-gray-300'
                  }`}
                >
                  {ticked && (
                    <>
                      <span className="absolute size-3 rounded bg-accent-alt" />
                      <Check size={14} className="relative text-black" />
                    </>
                  )}
                </span>
              </button>
            );
          })}
        </div>
      )}
      <div className="mt-4 flex justify-end">
        <button
          type="button"
          onClick={onSave}
          className="rounded bg-settings-button px-4 py-1.5 text-sm font-medium text-white hover:bg-hover"
        >
          Save
        </button>
      </div>
    </div>
  );
}
