import { X } from 'lucide-react';
import { type SubmitEvent, useId, useState } from 'react';

export interface AddFriendDialogProps {
  /** Given the typed name without surrounding blanks; never called with a blank one. */
  readonly onSend: (username: string) => void;
  readonly onClose: () => void;
}

/** Asks for the user name to send a friend request to; it starts empty each time it opens. */
export function AddFriendDialog({ onSend, onClose }: AddFriendDialogProps) {
  const [name, setName] = useState('');
  const titleId = useId();

  const submit = (event: SubmitEvent) => {
    event.preventDefault();
    const trimmed = name.trim();
    if (trimmed !== '') onSend(trimmed);
  };

  return (
    <div
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/50"
    >
      <form
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        onSubmit={submit}
        className="w-full max-w-md rounded-lg bg-panel p-6"
      >
        <div className="mb-4 flex items-center justify-between">
          <h2 id={titleId} className="text-xl font-semibold text-white">
            Add Friend
          </h2>
          <button type="button" aria-label="Close" onClick={onClose} className="text-gray-400 hover:text-white">
            <X size={24} />
          </button>
        </div>
        <input
          type="text"
          aria-label="Username"
          // The dialog exists to take this one name.
          autoFocus
          value={name}
          onChange={(event) => {
            setName(event.target.value);
          }}
          placeholder="Enter username"
          className="mb-4 w-full rounded bg-rail px-4 py-3 text-white outline-none focus:ring-2 focus:ring-accent"
        />
        <div className="flex gap-3">
          <button
            type="button"
            onClick={onClose}
            className="flex-1 rounded bg-rail px-4 py-2 text-white hover:bg-raised"
          >
            Cancel
          </button>
          <button type="submit" className="flex-1 rounded bg-accent px-4 py-2 text-white hover:bg-accent-strong">
            Send Request
          </button>
        </div>
      </form>
    </div>
  );
}
