import type { ReactNode } from 'react';
import { LinkedText } from './LinkedText';
import { timeOfDay } from './timeOfDay';

export interface MessageLayoutProps {
  /** The 40 px disc beside the message. */
  readonly avatar: ReactNode;
  readonly sender: string;
  /** Whole seconds since the Unix epoch. */
  readonly timestamp: number;
  readonly content: string;
  /** Drawn under the content: an invite card, or nothing. */
  readonly below?: ReactNode;
}

/** The desktop message row of direct conversations and guild channels alike. */
export function MessageLayout({ avatar, sender, timestamp, content, below }: MessageLayoutProps) {
  return (
    <div className="flex gap-3 rounded px-1 py-0.5 hover:bg-panel">
      {avatar}
      <div className="min-w-0 flex-1">
        <div className="wrap-anywhere">
          <span className="font-semibold text-white">{sender}</span>
          <time className="ml-2 text-xs text-gray-500">{timeOfDay(timestamp)}</time>
        </div>
        <p className="wrap-anywhere text-gray-300">
          <LinkedText text={content} />
        </p>
        {below}
      </div>
    </div>
  );
}

export const AVATAR_DISC = 'flex size-10 shrink-0 items-center justify-center rounded-full bg-avatar font-semibold text-white';

/**
 * The disc's letter: a whole code point, so a sender that starts with an emoji shows that emoji
 * rather than half of it; an empty sender leaves the disc empty.
 */
export function senderInitial(sender: string): string {
  const [initial = ''] = sender;
  return initial.toUpperCase();
}
