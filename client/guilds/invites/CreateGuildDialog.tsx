import { useId, useState } from 'react';
import { GuildDialogCard } from './GuildDialogCard';

export interface CreateGuildDialogProps {
  /** Given the typed name without surrounding blanks; never called with a blank one. */
  readonly onCreate: (name: string) => void;
  readonly onClose: () => void;
}

/** Asks for a new server's name; it starts empty each time it opens. */
export function CreateGuildDialog({ onCreate, onClose }: CreateGuildDialogProps) {
  const [name, setName] = useState('');
  const fieldId = useId();
  const trimmed = name.trim();

  const create = () => {
    if (trimmed !== '') onCreate(trimmed);
  };

  return (
    <GuildDialogCard
      heading="Create a server"
      description={
        <>
          By creating this server, you agree to the{' '}
          <span className="cursor-pointer text-accent hover:underline">Acceptable Use Policy</span>
        </>
      }
      onClose={onClose}
    >
      <label htmlFor={fieldId} className="mb-2 block text-xs font-semibold text-gray-300 uppercase">
        Server Name
      </label>
      <input
        id={fieldId}
        type="text"
        // The dialog exists to take this one name.
        autoFocus
        value={name}
        onChange={(event) => {
          setName(event.target.value);
        }}
        onKeyDown={(event) => {
          // An Enter that ends an input method's composition only picks the composed text.
          if (event.key === 'Enter' && !event.nativeEvent.isComposing) create();
        }}
        placeholder="Enter server name"
        className="w-full rounded bg-rail px-4 py-3 text-white outline-none placeholder:text-gray-500 focus:ring-2 focus:ring-accent"
      />
      <div className="mt-6 flex justify-end gap-3">
        <button type="button" onClick={onClose} className="px-6 py-2.5 text-white hover:underline">
          Cancel
        </button>
        <button
          type="button"
          disabled={trimmed === ''}
          onClick={create}
          className="rounded bg-accent px-6 py-2.5 font-medium text-white enabled:hover:bg-accent-strong disabled:cursor-not-allowed disabled:opacity-50"
        >
          Create
        </button>
      </div>
    </GuildDialogCard>
  );
}
