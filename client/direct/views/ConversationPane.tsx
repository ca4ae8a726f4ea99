import { Hash, Send } from 'lucide-react';
import { type ReactNode, type SubmitEvent, useId, useMemo } from 'react';
import { VirtualList } from '../../ui/VirtualList';
import { type HeldEntry, type MessageEntry, inConversationWith } from '../messageEntry';
import { composerNotice } from '../trust/composerNotice';
import type { RecipientTrust } from '../trust/recipientTrust';
import { MessageRow } from './MessageRow';
import { TrustNotice, VerifiedMark } from './TrustNotice';

export interface ConversationPaneProps {
  readonly activeConvo: string;
  /** Every direct entry held; the pane shows the open conversation's. */
  readonly messages: readonly HeldEntry[];
  /** How messages to the peer go out. */
  readonly trust: RecipientTrust;
  /** The composer's text was sent and waits for the peer's key. */
  readonly sendHeld: boolean;
  readonly composerText: string;
  readonly onComposerTextChange: (text: string) => void;
  readonly onSendDirectMessage: () => void;
  /** Given the open conversation's peer, as the two below. */
  readonly onAcceptKey: (peer: string) => void;
  readonly onNoKeyNoticeShown: (peer: string) => void;
  /** Given the sender's user name, without any "@host". */
  readonly onOpenProfile: (username: string) => void;
  readonly renderInvite?: (entry: MessageEntry) => ReactNode;
  /** Besides `messages`, whatever else should bring the newest message into view when it changes. */
  readonly scrollTrigger?: unknown;
  /** The reader came near the oldest message shown. */
  readonly onLoadOlder?: () => void;
  /** A page of older messages is on its way. */
  readonly loadingOlder?: boolean;
}

const entryKey = (entry: HeldEntry) => entry.id;

/** The desktop main area while a direct conversation is open. */
export function ConversationPane({
  activeConvo,
  messages,
  trust,
  sendHeld,
  composerText,
  onComposerTextChange,
  onSendDirectMessage,
  onAcceptKey,
  onNoKeyNoticeShown,
  onOpenProfile,
  renderInvite,
  scrollTrigger,
  onLoadOlder,
  loadingOlder,
}: ConversationPaneProps) {
  // A history holds only the open conversation's entries until someone else writes: then no copy.
  const shown = useMemo(() => {
    const belongs = (entry: HeldEntry) => inConversationWith(entry, activeConvo);
    return messages.every(belongs) ? messages : messages.filter(belongs);
  }, [messages, activeConvo]);

  const notice = composerNotice(activeConvo, trust, sendHeld);
  const noticeId = useId();

  const send = (event: SubmitEvent) => {
    event.preventDefault();
    onSendDirectMessage();
  };

  return (
    <section aria-label={activeConvo} className="flex min-h-0 min-w-0 flex-1 flex-col bg-page">
      <header className="flex h-12 shrink-0 items-center border-b border-rail px-4">
        <Hash size={20} className="mr-2 shrink-0 text-gray-400" />
        <h2 className="truncate font-semibold text-white">{activeConvo}</h2>
        {trust.kind === 'sealed' && <span className="ml-2 shrink-0 text-xs text-green-400">🔒 E2EE</span>}
        {trust.kind === 'sealed' && trust.verified && <VerifiedMark />}
      </header>
      <VirtualList
        // Another conversation is a fresh list: it opens at its end rather than scrolling there.
        key={activeConvo}
        items={shown}
        itemKey={entryKey}
        renderItem={(entry) => (
          <MessageRow entry={entry} onOpenProfile={onOpenProfile} renderInvite={renderInvite} />
        )}
        className="min-h-0 flex-1 px-4"
        paddingTop={16}
        // The last row keeps its own 16 px below it, inside the list's 16 px margin.
        paddingBottom={32}
        gap={16}
        scrollTrigger={scrollTrigger}
        onReachTop={onLoadOlder}
        loadingOlder={loadingOlder}
      />
      <TrustNotice
        peer={activeConvo}
        trust={trust}
        onAcceptKey={() => {
          onAcceptKey(activeConvo);
        }}
        onNoKeyNoticeShown={() => {
          onNoKeyNoticeShown(activeConvo);
        }}
      />
      <form onSubmit={send} className="shrink-0 border-t border-rail p-4">
        {notice !== null && (
          <div id={noticeId} className="mb-2 text-xs text-gray-400">
            {notice}
          </div>
        )}
        <div className="relative">
          <input
            type="text"
            aria-label="Message"
            aria-describedby={notice === null ? undefined : noticeId}
            value={composerText}
            onChange={(event) => {
              onComposerTextChange(event.target.value);
            }}
            placeholder={`Message @${activeConvo}`}
            className="w-full rounded-lg bg-panel py-3 pr-12 pl-4 text-white outline-none placeholder:text-gray-500"
          />
          <button
            type="submit"
            aria-label="Send"
            className="absolute top-1/2 right-3 -translate-y-1/2 text-gray-400 hover:text-white"
          >
            <Send size={20} />
          </button>
        </div>
      </form>
    </section>
  );
}
