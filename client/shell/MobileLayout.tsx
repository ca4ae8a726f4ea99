import { requestNotificationPermission } from '../direct/alerts/messageAlert';
import { MobileChatView } from '../direct/mobile/MobileChatView';
import { MobileHomeList } from '../direct/mobile/MobileHomeList';
import { MobileGuildView } from '../guilds/mobile/MobileGuildView';
import { activeChannelMessages, activeChannelRecord, activeGuildRecord } from '../guilds/state/selectors';
import { askText } from '../platform/dialogs';
import type { LayoutProps } from './DesktopLayout';
import { inputCallbacks } from './inputCallbacks';
import { MobileRailRow } from './MobileRailRow';

/** Below 768 px: a full-window conversation, a full-window channel, or the rail beside a list. */
export function MobileLayout({ state, dispatch, serverRail }: Omit<LayoutProps, 'username' | 'onLogout'>) {
  const { direct, friends, guilds } = state;
  const on = inputCallbacks(dispatch);
  if (direct.activeConvo !== null) {
    return (
      <MobileChatView
        activeConvo={direct.activeConvo}
        messages={direct.messages}
        onBack={on(() => ({ type: 'closeConversation' }))}
        onSendMessage={on((text) => ({ type: 'sendMobileMessage', text }))}
      />
    );
  }
  if (guilds.activeGuild !== null && guilds.mobileChannelOpen) {
    return (
      <MobileChatView
        activeConvo={`#${activeChannelRecord(guilds)?.name ?? 'channel'}`}
        messages={activeChannelMessages(guilds)}
        onBack={on(() => ({ type: 'closeMobileChannel' }))}
        onSendMessage={on((text) => ({ type: 'sendGuildMessage', text }))}
      />
    );
  }
  return (
    <MobileRailRow serverRail={serverRail}>
      {guilds.activeGuild !== null ? (
        <MobileGuildView
          guild={activeGuildRecord(guilds)}
          activeChannel={guilds.activeChannel}
          onSelectChannel={on((channelId) => ({ type: 'openMobileChannel', channelId }))}
        />
      ) : (
        <MobileHomeList
          conversations={direct.conversations}
          friends={friends}
          onSelectConvo={on((name) => ({ type: 'chooseConversation', name }))}
          onNewDM={() => {
            const name = askText('Enter username to message:');
            if (name) dispatch({ type: 'openConversation', name });
          }}
          onRequestNotifications={requestNotificationPermission}
          onAccept={on((requestId) => ({ type: 'acceptFriendRequest', requestId }))}
          onReject={on((requestId) => ({ type: 'rejectFriendRequest', requestId }))}
        />
      )}
    </MobileRailRow>
  );
}
