import { ChevronDown } from 'lucide-react';
import { useId } from 'react';
import type { Channel } from '../../relay/protocol';
import { NO_SYSTEM_CHANNEL, systemChannelOptions } from './overviewEdits';

export interface SystemChannelSelectProps {
  readonly label: string;
  readonly value: string;
  readonly onChange: (value: string) => void;
  readonly channels: readonly Channel[];
  readonly disabled?: boolean;
}

export function SystemChannelSelect({ label, value, onChange, channels, disabled = false }: SystemChannelSelectProps) {
  const selectId = useId();
  return (
    <div className="flex items-center justify-between gap-4">
      <label htmlFor={selectId} className="font-medium text-gray-300">
        {label}
      </label>
      <div className="relative w-64 shrink-0">
        <select
          id={selectId}
          value={value === '' ? NO_SYSTEM_CHANNEL : value}
          disabled={disabled}
          onChange={(event) => {
            onChange(event.target.value);
          }}
          className="w-full appearance-none rounded bg-settings-field px-3 py-2 text-white outline-none focus:ring-2 focus:ring-accent disabled:opacity-50"
        >
          <option value={NO_SYSTEM_CHANNEL}>Disabled</option>
          {systemChannelOptions(channels).map((option) => (
            <option key={option.value} value={option.value}>
              {option.label}
            </option>
          ))}
        </select>
        <ChevronDown
          size={16}
          className="pointer-events-none absolute top-1/2 right-3 -translate-y-1/2 text-gray-400"
        />
      </div>
    </div>
  );
}
