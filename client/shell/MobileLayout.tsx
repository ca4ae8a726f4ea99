import { requestNotificationPermission } from '../direct/alerts/messageAlert';
import { MobileChatView } from '../direct/mobile/MobileChatView';
import { MobileHomeList } from '../direct/mobile/MobileHomeList';
import { MobileGuildView } from '../guilds/mobile/MobileGuildView';
import { activeChannelMessages, activeChannelRecord, activeGuildRecord } from '../guilds/state/selectors';
import { askText } from '../platform/dialogs';
import type { LayoutProps } from './DesktopLayout';
import { MobileRailRow } from './MobileRailRow';

/** Below 768 px: a full-window conversation, a full-window channel, or the rail beside a list. */
export function MobileLayout({ state, actions, serverRail }: Omit<LayoutProps, 'username' | 'onLogout'>) {
  const { direct, friends, guilds } = state;
  if (direct.activeConvo !== null) {
    return (
      <MobileChatView
        activeConvo={direct.activeConvo}
        messages={direct.messages}
        onBack={actions.closeConversation}
        onSendMessage={actions.sendMobileMessage}
      />
    );
  }
  if (guilds.activeGuild !== null && guilds.mobileChannelOpen) {
    return (
      <MobileChatView
        activeConvo={`#${activeChannelRecord(guilds)?.name ?? 'channel'}`}
        messages={activeChannelMessages(guilds)}
        onBack={actions.closeMobileChannel}
        onSendMessage={actions.sendGuildMessage}
      />
    );
  }
  return (
    <MobileRailRow serverRail={serverRail}>
      {guilds.activeGuild !== null ? (
        <MobileGuildView
          guild={activeGuildRecord(guilds)}
          activeChannel={guilds.activeChannel}
          onSelectChannel={actions.openMobileChannel}
        />
      ) : (
        <MobileHomeList
          conversations={direct.conversations}
          friends={friends}
          onSelectConvo={actions.chooseMobileConversation}
          onNewDM={() => {
            const name = askText('Enter username to message:');
            if (name) actions.openConversation(name);
          }}
          onRequestNotifications={requestNotificationPermission}
          onAccept={actions.acceptFriendRequest}
          onReject={actions.rejectFriendRequest}
        />
      )}
    </MobileRailRow>
  );
}
