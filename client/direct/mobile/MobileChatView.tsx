import { motion, type PanInfo } from 'motion/react';
import { type Key, type ReactNode, useMemo, useState } from 'react';
import { VirtualList } from '../../ui/VirtualList';
import { ChatBubble } from './ChatBubble';
import { ChatComposer, type ComposerDraft } from './ChatComposer';
import { ChatHeader } from './ChatHeader';
import { type ChatEntry, shownEntries } from './shownEntries';
import { isSwipeBack } from './swipeBack';

export interface MobileChatViewProps {
  /** The title: a user name, or "#" and a channel name. */
  readonly activeConvo: string;
  /** Every direct entry held, or the channel's messages. */
  readonly messages: readonly ChatEntry[];
  readonly onBack: () => void;
  readonly onSendMessage: (text: string) => void;
  /** A line over the composer: what the conversation says about how its messages travel. */
  readonly notice?: ReactNode;
  /** The composer's text, where the caller keeps it. */
  readonly draft?: ComposerDraft;
  readonly verified?: boolean;
  /** The reader came near the oldest message shown. */
  readonly onLoadOlder?: () => void;
  /** A page of older messages is on its way. */
  readonly loadingOlder?: boolean;
}

const entryKey = (entry: ChatEntry): Key => entry.id;

/**
 * The narrow layout's full-window conversation. It slides in from the right and goes back when
 * swiped far or fast enough to the right.
 */
export function MobileChatView({
  activeConvo,
  messages,
  onBack,
  onSendMessage,
  notice,
  draft,
  verified,
  onLoadOlder,
  loadingOlder,
}: MobileChatViewProps) {
  const shown = useMemo(() => shownEntries(activeConvo, messages), [activeConvo, messages]);
  // Entries already on screen once: scrolled back into view they appear without their entrance.
  const [seen] = useState(() => new Set<Key>());

  const onDragEnd = (_event: PointerEvent | MouseEvent | TouchEvent, drag: PanInfo) => {
    if (isSwipeBack(drag.offset.x, drag.velocity.x)) onBack();
  };

  return (
    <motion.div
      initial={{ x: '100%' }}
      animate={{ x: 0 }}
      transition={{ type: 'spring', stiffness: 200, damping: 25, mass: 1 }}
      drag="x"
      dragConstraints={{ left: 0, right: 0 }}
      dragElastic={{ left: 0, right: 0.2 }}
      dragTransition={{ bounceStiffness: 200, bounceDamping: 40 }}
      onDragEnd={onDragEnd}
      className="fixed inset-0 z-50 flex flex-col bg-rail"
    >
      <ChatHeader title={activeConvo} verified={verified} onBack={onBack} />
      <VirtualList
        items={shown}
        itemKey={entryKey}
        renderItem={(entry) => <ChatBubble entry={entry} entryKey={entryKey(entry)} seen={seen} />}
        className="min-h-0 flex-1 bg-linear-to-b from-rail to-panel px-4"
        paddingTop={80}
        paddingBottom={16}
        gap={16}
        onReachTop={onLoadOlder}
        loadingOlder={loadingOlder}
      />
      {notice}
      <ChatComposer title={activeConvo} onSendMessage={onSendMessage} draft={draft} />
    </motion.div>
  );
}
