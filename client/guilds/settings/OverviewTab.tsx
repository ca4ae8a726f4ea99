import { useId } from 'react';
import type { Channel } from '../../relay/protocol';
import type { SettingsSave } from '../state/guildState';
import { SystemChannelSelect } from './SystemChannelSelect';

export interface OverviewTabProps {
  readonly serverName: string;
  readonly setServerName: (name: string) => void;
  readonly description: string;
  readonly setDescription: (description: string) => void;
  readonly systemChannelId: string;
  readonly setSystemChannelId: (channelId: string) => void;
  readonly channels: readonly Channel[];
  /** How the last save stands; nothing is said before the first. */
  readonly saveOutcome?: SettingsSave['outcome'] | undefined;
  readonly onSave: () => void;
}

const SAVE_LINES = {
  pending: 'Saving…',
  saved: 'Saved',
  localOnly: 'This change is kept on this device only.',
} as const satisfies Record<SettingsSave['outcome'], string>;

const fieldLook =
  'w-full rounded border-none bg-settings-field p-3 font-medium text-white outline-none focus:ring-2 focus:ring-accent';
const labelLook = 'mb-2 block text-xs font-bold text-gray-400 uppercase';

// The relay offers no way to leave these messages on, so their rows only show the option.
const fixedRows = ['User Left', 'User Kicked', 'User Banned'];

export function OverviewTab({
  serverName,
  setServerName,
  description,
  setDescription,
  systemChannelId,
  setSystemChannelId,
  channels,
  saveOutcome,
  onSave,
}: OverviewTabProps) {
  const nameId = useId();
  const descriptionId = useId();
  // A whole code point, so a name that starts with an emoji shows that emoji rather than half of it.
  const [initial = '?'] = serverName;

  return (
    <div className="animate-slide-up">
      <h2 className="mb-6 text-2xl font-bold text-white">Overview</h2>
      <div className="mb-8 flex gap-8">
        <div className="flex shrink-0 flex-col items-center gap-2">
          <div
            aria-hidden
            className="flex size-24 items-center justify-center rounded-full bg-settings-field text-4xl font-bold text-white"
          >
            {initial.toUpperCase()}
          </div>
          <span className="text-xs text-gray-500">(Upload Disabled)</span>
        </div>
        <div className="min-w-0 flex-1">
          <label htmlFor={nameId} className={labelLook}>
            Server Name
          </label>
          <input
            id={nameId}
            type="text"
            value={serverName}
            onChange={(event) => {
              setServerName(event.target.value);
            }}
            className={fieldLook}
          />
        </div>
      </div>

      <label htmlFor={descriptionId} className={labelLook}>
        Server Description
      </label>
      <textarea
        id={descriptionId}
        value={description}
        onChange={(event) => {
          setDescription(event.target.value);
        }}
        placeholder="Add a topic..."
        className={`${fieldLook} min-h-25 resize-none`}
      />
      <p className="mt-2 text-xs text-gray-500">
        Run <span className="rounded bg-settings-field px-1 text-gray-300">Markdown</span> is supported.
        <span className="ml-1 cursor-pointer text-blue-400 hover:underline">Learn more here.</span>
      </p>

      <hr className="my-6 border-settings-line" />

      <h3 className="mb-4 text-xs font-bold text-gray-400 uppercase">System Message Channels</h3>
      <div className="space-y-4">
        <SystemChannelSelect
          label="User Joined"
          value={systemChannelId}
          onChange={setSystemChannelId}
          channels={channels}
        />
        {fixedRows.map((label) => (
          <SystemChannelSelect key={label} label={label} value="" onChange={ignore} channels={[]} disabled />
        ))}
      </div>

      <div className="mt-6 flex items-center justify-end gap-4">
        <p role="status" className="min-w-0 text-sm text-gray-400">
          {saveOutcome === undefined ? '' : SAVE_LINES[saveOutcome]}
        </p>
        <button
          type="button"
          onClick={onSave}
          className="rounded bg-accent px-6 py-2 font-semibold text-white shadow-lg transition-colors hover:bg-accent-strong"
        >
          Save Changes
        </button>
      </div>
    </div>
  );
}

function ignore() {
  // A disabled row cannot be changed.
}
