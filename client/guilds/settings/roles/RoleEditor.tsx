import { useId, useState } from 'react';
import { createPortal } from 'react-dom';
import { type RoleCopy, pickerColor, toggledHoist } from './roleCopy';

export interface RoleEditorProps {
  /** The copy to start from; the editor keeps its own edits until Save or Cancel. */
  readonly role: RoleCopy;
  readonly onCancel: () => void;
  readonly onSave: (copy: RoleCopy) => void;
}

const FIELD = 'w-full rounded bg-settings-field p-2.5 text-white outline-none focus:ring-2 focus:ring-accent-alt';
const LABEL = 'mb-2 block text-xs font-bold text-gray-400 uppercase';

/**
 * Name, colour and hoist of one role. Drawn into the document body so that it covers the whole
 * window whatever the settings screen's own layers do; only its two buttons close it, so a stray
 * click or key cannot throw away edits.
 */
export function RoleEditor({ role, onCancel, onSave }: RoleEditorProps) {
  const [copy, setCopy] = useState(role);
  const ids = useId();
  const titleId = `${ids}title`;
  const nameId = `${ids}name`;
  const colorId = `${ids}color`;
  const hoisted = Boolean(copy.hoist);

  return createPortal(
    <div className="fixed inset-0 z-50 flex items-center justify-center bg-black/70">
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        className="w-[440px] max-w-full overflow-hidden rounded-lg bg-settings-roles shadow-xl"
      >
        <div className="p-6">
          <h2 id={titleId} className="mb-6 text-xl font-bold wrap-anywhere text-white">
            Edit Role: {copy.name}
          </h2>
          <div className="space-y-4">
            <div>
              <label htmlFor={nameId} className={LABEL}>
                Role Name
              </label>
              <input
                id={nameId}
                type="text"
                value={copy.name}
                onChange={(event) => {
                  setCopy({ ...copy, name: event.target.value });
                }}
                className={FIELD}
              />
            </div>
            <div>
              <label htmlFor={colorId} className={LABEL}>
                Role Color
              </label>
              <div className="flex gap-2">
                <input
                  type="color"
                  aria-label="Pick role color"
                  value={pickerColor(copy.color)}
                  onChange={(event) => {
                    setCopy({ ...copy, color: event.target.value });
                  }}
                  className="h-10 w-14 shrink-0 cursor-pointer border-0 bg-transparent"
                />
                <input
                  id={colorId}
                  type="text"
                  value={copy.color}
                  onChange={(event) => {
                    setCopy({ ...copy, color: event.target.value });
                  }}
                  className={`${FIELD} min-w-0 flex-1 uppercase`}
                />
              </div>
            </div>
            <div className="flex items-center justify-between gap-4 rounded bg-settings-raised p-3">
              <div>
                <div className="font-medium text-white">Display separately</div>
                <div className="text-xs text-gray-400">
                  Allow members with this role to show separately on the member list.
                </div>
              </div>
              <button
                type="button"
                role="switch"
                aria-checked={hoisted}
                aria-label="Display separately"
                onClick={() => {
                  setCopy({ ...copy, hoist: toggledHoist(copy.hoist) });
                }}
                className={`relative h-6 w-12 shrink-0 rounded-full transition-colors ${hoisted ? 'bg-confirm' : 'bg-switch-off'}`}
              >
                <span
                  className={`absolute top-1 left-1 size-4 rounded-full bg-white transition-transform ${hoisted ? 'translate-x-6' : ''}`}
                />
              </button>
            </div>
          </div>
        </div>
        <div className="flex justify-end gap-2 bg-settings-raised p-4">
          <button type="button" onClick={onCancel} className="px-4 text-white hover:underline">
            Cancel
          </button>
          <button
            type="button"
            onClick={() => {
              onSave(copy);
            }}
            className="rounded bg-confirm px-6 py-2 font-medium text-white hover:bg-confirm-strong"
          >
            Save Changes
          </button>
        </div>
      </div>
    </div>,
    document.body,
  );
}
