import type { ReactNode } from 'react';
import { type MessageEntry, senderName } from '../messageEntry';

// One formatter for every row: building one per row shows up when a long history scrolls by.
// Hour, minute and second as the user's locale writes a time of day by default.
const timeOfDay = new Intl.DateTimeFormat(undefined, { hour: 'numeric', minute: '2-digit', second: '2-digit' });

export interface MessageRowProps {
  readonly entry: MessageEntry;
  /** Given the sender's user name, without any "@host". */
  readonly onOpenProfile: (username: string) => void;
  /** Whatever the content links to, drawn under it (an invite card). */
  readonly renderInvite?: (entry: MessageEntry) => ReactNode;
}

/** One message of the desktop conversation pane. */
export function MessageRow({ entry, onOpenProfile, renderInvite }: MessageRowProps) {
  const name = senderName(entry.sender);
  // A whole code point, so a sender that starts with an emoji shows that emoji rather than half of it.
  const [initial = ''] = entry.sender;
  return (
    <div className="flex gap-3 rounded px-1 py-0.5 hover:bg-panel">
      <button
        type="button"
        aria-label={`Profile of ${name}`}
        onClick={() => {
          onOpenProfile(name);
        }}
        className="flex size-10 shrink-0 items-center justify-center rounded-full bg-avatar font-semibold text-white hover:opacity-80"
      >
        {initial.toUpperCase()}
      </button>
      <div className="min-w-0 flex-1">
        <div className="wrap-anywhere">
          <span className="font-semibold text-white">{entry.sender}</span>
          <time className="ml-2 text-xs text-gray-500">{timeOfDay.format(entry.timestamp * 1000)}</time>
        </div>
        <p className="wrap-anywhere text-gray-300">{entry.content}</p>
        {renderInvite?.(entry)}
      </div>
    </div>
  );
}
