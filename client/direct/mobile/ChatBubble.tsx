import { motion } from 'motion/react';
import { type Key, useEffect, useState } from 'react';
import { LinkedText } from '../../ui/LinkedText';
import { senderName } from '../messageEntry';
import { NOT_ENCRYPTED } from '../trust/trustTexts';
import { bubbleTime } from './bubbleTime';
import { type ChatEntry, chatText, isOwn, isPlainDirect } from './shownEntries';

export interface ChatBubbleProps {
  readonly entry: ChatEntry;
  readonly entryKey: Key;
  /** The keys of the entries that have been on screen; this one joins them once drawn. */
  readonly seen: Set<Key>;
}

/** One message of the mobile conversation: own ones on the right, everyone else's on the left. */
export function ChatBubble({ entry, entryKey, seen }: ChatBubbleProps) {
  const own = isOwn(entry);
  const fadeIn = useFirstShowing(seen, entryKey);
  return (
    <motion.div
      initial={fadeIn ? { opacity: 0, y: 10 } : false}
      animate={{ opacity: 1, y: 0 }}
      transition={{ duration: 0.2 }}
      className={`flex ${own ? 'justify-end' : 'justify-start'}`}
    >
      <div
        className={`max-w-[80%] rounded-2xl px-4 py-2.5 text-white shadow-sm ${
          own ? 'rounded-br-none bg-accent' : 'rounded-bl-none border border-white/5 bg-bubble-incoming'
        }`}
      >
        {!own && (
          <div className="mb-1 text-[10px]/normal font-medium wrap-anywhere text-gray-400/70">
            {senderName(entry.sender)}
          </div>
        )}
        <p className="text-[15px]/relaxed wrap-anywhere">
          <LinkedText text={chatText(entry)} />
        </p>
        <div className={`mt-1 text-right text-[10px]/normal ${own ? 'text-white/70' : 'text-gray-500'}`}>
          {isPlainDirect(entry) && `${NOT_ENCRYPTED} · `}
          {bubbleTime(entry.timestamp)}
        </div>
      </div>
    </motion.div>
  );
}

/**
 * Whether this is the entry's first time on screen. A long list draws a row again each time it
 * scrolls back into view, and the entrance belongs to the message's arrival, not to scrolling.
 */
function useFirstShowing(seen: Set<Key>, key: Key): boolean {
  const [first] = useState(() => !seen.has(key));
  useEffect(() => {
    seen.add(key);
  }, [seen, key]);
  return first;
}
