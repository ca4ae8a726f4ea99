import type { ReactNode } from 'react';
import { AVATAR_DISC, MessageLayout, senderInitial } from '../../ui/MessageLayout';
import { type HeldEntry, type MessageEntry, senderName, shownEntry } from '../messageEntry';
import { NOT_ENCRYPTED } from '../trust/trustTexts';

export interface MessageRowProps {
  /** Opened here if it is still closed: a row is drawn only near the viewport. */
  readonly entry: HeldEntry;
  /** Given the sender's user name, without any "@host". */
  readonly onOpenProfile: (username: string) => void;
  /** Whatever the content links to, drawn under it (an invite card). */
  readonly renderInvite?: (entry: MessageEntry) => ReactNode;
}

/** One message of the desktop conversation pane; its disc opens the sender's profile. */
export function MessageRow({ entry: held, onOpenProfile, renderInvite }: MessageRowProps) {
  const entry = shownEntry(held);
  const name = senderName(entry.sender);
  return (
    <MessageLayout
      avatar={
        <button
          type="button"
          aria-label={`Profile of ${name}`}
          onClick={() => {
            onOpenProfile(name);
          }}
          className={`${AVATAR_DISC} hover:opacity-80`}
        >
          {senderInitial(entry.sender)}
        </button>
      }
      sender={entry.sender}
      timestamp={entry.timestamp}
      content={entry.content}
      below={
        <>
          {entry.protection === 'plain' && <span className="text-xs text-gray-500">{NOT_ENCRYPTED}</span>}
          {renderInvite?.(entry)}
        </>
      }
    />
  );
}
