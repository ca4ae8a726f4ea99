import { Hash, Plus, Send } from 'lucide-react';
import { type ReactNode, type SubmitEvent, useState } from 'react';
import { VirtualList } from '../../ui/VirtualList';
import type { Channel, GuildMessage, Id } from '../../relay/protocol';
import { idKey } from '../state/ids';
import { GuildMessageRow } from './GuildMessageRow';

export interface GuildChannelViewProps {
  /** The active channel's record; undefined when the guild's channel list does not hold it. */
  readonly channel: Channel | undefined;
  readonly activeChannel: Id | null;
  readonly messages: readonly GuildMessage[];
  /** Trimmed, never blank. */
  readonly onSendMessage: (text: string) => void;
  readonly onInviteClick: () => void;
  readonly renderInvite: (content: string) => ReactNode;
  readonly memberList: ReactNode;
  /** The reader came near the oldest message shown. */
  readonly onLoadOlder?: () => void;
  /** A page of older messages is on its way. */
  readonly loadingOlder?: boolean;
}

const messageKey = (message: GuildMessage) => idKey(message.id);

/** Said over every channel's composer: the relay stores and passes on channel messages as written. */
export function ServerMessagesNote() {
  return <div className="shrink-0 px-4 pt-2 text-xs text-gray-500">Messages in servers are not end-to-end encrypted.</div>;
}

/**
 * The desktop main area while a guild is selected. It keeps the composer's text across changes of
 * channel and guild, so it must stay mounted through them.
 */
export function GuildChannelView({ activeChannel, onInviteClick, memberList, ...chat }: GuildChannelViewProps) {
  const [composerText, setComposerText] = useState('');

  if (activeChannel === null) {
    return (
      <div className="flex flex-1 flex-col items-center justify-center bg-page text-gray-500">
        <Hash size={48} className="mb-4 opacity-20" />
        <p>Select a channel to start chatting</p>
      </div>
    );
  }
  return (
    <div className="flex min-h-0 min-w-0 flex-1 bg-page">
      <ChatColumn
        activeChannel={activeChannel}
        composerText={composerText}
        onComposerTextChange={setComposerText}
        {...chat}
      />
      <aside aria-label="Members" className="flex w-60 shrink-0 flex-col border-l border-rail bg-rail">
        <header className="flex h-12 shrink-0 items-center justify-between border-b border-rail px-4">
          <h2 className="text-sm font-semibold text-gray-400">MEMBERS</h2>
          <button
            type="button"
            title="Invite People"
            onClick={onInviteClick}
            className="rounded p-1 text-gray-400 hover:bg-raised hover:text-white"
          >
            <Plus size={18} />
          </button>
        </header>
        <div className="flex min-h-0 flex-1 flex-col">{memberList}</div>
      </aside>
    </div>
  );
}

interface ChatColumnProps extends Omit<GuildChannelViewProps, 'activeChannel' | 'onInviteClick' | 'memberList'> {
  readonly activeChannel: Id;
  readonly composerText: string;
  readonly onComposerTextChange: (text: string) => void;
}

function ChatColumn({
  channel,
  activeChannel,
  messages,
  onSendMessage,
  renderInvite,
  composerText,
  onComposerTextChange,
  onLoadOlder,
  loadingOlder,
}: ChatColumnProps) {
  const name = channel?.name ?? 'channel';
  const topic = channel?.topic;

  const send = (event: SubmitEvent) => {
    event.preventDefault();
    const text = composerText.trim();
    if (text === '') return;
    onSendMessage(text);
    onComposerTextChange('');
  };

  return (
    <section aria-label={name} className="flex min-h-0 min-w-0 flex-1 flex-col">
      <header className="flex h-12 shrink-0 items-center border-b border-rail px-4">
        <Hash size={20} className="mr-2 shrink-0 text-gray-400" />
        <h2 className="truncate font-semibold text-white">{name}</h2>
        {topic !== undefined && topic !== '' && (
          <>
            <div role="separator" aria-orientation="vertical" className="mx-3 h-4 w-px shrink-0 bg-gray-700" />
            <p className="max-w-80 truncate text-xs text-gray-400">{topic}</p>
          </>
        )}
      </header>
      <VirtualList
        // Another channel is a fresh list: it opens at its end rather than scrolling there.
        key={idKey(activeChannel)}
        items={messages}
        itemKey={messageKey}
        renderItem={(message) => <GuildMessageRow message={message} renderInvite={renderInvite} />}
        className="min-h-0 flex-1 px-4"
        paddingTop={16}
        // The last row keeps its own 16 px below it, inside the list's 16 px margin.
        paddingBottom={32}
        gap={16}
        onReachTop={onLoadOlder}
        loadingOlder={loadingOlder}
      />
      <ServerMessagesNote />
      <form onSubmit={send} className="flex shrink-0 gap-2 border-t border-rail p-4">
        <input
          type="text"
          aria-label="Message"
          value={composerText}
          onChange={(event) => {
            onComposerTextChange(event.target.value);
          }}
          placeholder={`Message #${name}`}
          className="min-w-0 flex-1 rounded bg-hover px-4 py-2 text-white outline-none focus:ring-2 focus:ring-accent"
        />
        <button
          type="submit"
          aria-label="Send"
          className="shrink-0 rounded bg-accent px-4 py-2 text-white hover:bg-accent-strong"
        >
          <Send size={20} />
        </button>
      </form>
    </section>
  );
}
