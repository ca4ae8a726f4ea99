import type { ReactNode } from 'react';
import { AVATAR_DISC, MessageLayout, senderInitial } from '../../ui/MessageLayout';
import type { GuildMessage } from '../../relay/protocol';

export interface GuildMessageRowProps {
  readonly message: GuildMessage;
  /** Whatever the content links to, drawn under it (an invite card). */
  readonly renderInvite: (content: string) => ReactNode;
}

/** One message of a guild channel; its disc has no action. */
export function GuildMessageRow({ message, renderInvite }: GuildMessageRowProps) {
  return (
    <MessageLayout
      avatar={
        <div aria-hidden className={AVATAR_DISC}>
          {senderInitial(message.sender)}
        </div>
      }
      sender={message.sender}
      timestamp={message.timestamp}
      content={message.content}
      below={renderInvite(message.content)}
    />
  );
}
