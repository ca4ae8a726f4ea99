import { requestNotificationPermission } from '../direct/alerts/messageAlert';
import { selectedTrust } from '../direct/conversations/directState';
import { MobileChatView } from '../direct/mobile/MobileChatView';
import { MobileHomeList } from '../direct/mobile/MobileHomeList';
import { composerNotice } from '../direct/trust/composerNotice';
import { TrustNotice } from '../direct/views/TrustNotice';
import { MobileGuildView } from '../guilds/mobile/MobileGuildView';
import { activeChannelLoadingOlder } from '../guilds/state/channelPages';
import { activeChannelMessages, activeChannelRecord, activeGuildRecord } from '../guilds/state/selectors';
import { ServerMessagesNote } from '../guilds/views/GuildChannelView';
import { askText } from '../platform/dialogs';
import type { LayoutProps } from './DesktopLayout';
import { inputCallbacks } from './inputCallbacks';
import { MobileRailRow } from './MobileRailRow';

/** Below 768 px: a full-window conversation, a full-window channel, or the rail beside a list. */
export function MobileLayout({ state, dispatch, serverRail }: Omit<LayoutProps, 'username' | 'onLogout' | 'features'>) {
  const { direct, friends, guilds } = state;
  const on = inputCallbacks(dispatch);
  const peer = direct.activeConvo;
  if (peer !== null) {
    const trust = selectedTrust(direct);
    return (
      <MobileChatView
        activeConvo={peer}
        messages={direct.messages}
        onBack={on(() => ({ type: 'closeConversation' }))}
        onSendMessage={on(() => ({ type: 'sendDirectMessage' }))}
        verified={trust.kind === 'sealed' && trust.verified}
        onLoadOlder={on(() => ({ type: 'loadOlderMessages' }))}
        loadingOlder={direct.olderPages.askedBefore !== null}
        notice={
          <TrustNotice
            peer={peer}
            trust={trust}
            onAcceptKey={on(() => ({ type: 'acceptNewKey', peer }))}
            onNoKeyNoticeShown={on(() => ({ type: 'noKeyNoticeShown', peer }))}
          />
        }
        draft={{
          text: direct.composerText,
          onChange: on((text) => ({ type: 'setComposerText', text })),
          notice: composerNotice(peer, trust, direct.sendHeld),
        }}
      />
    );
  }
  if (guilds.activeGuild !== null && guilds.mobileChannelOpen) {
    return (
      <MobileChatView
        activeConvo={`#${activeChannelRecord(guilds)?.name ?? 'channel'}`}
        messages={activeChannelMessages(guilds)}
        onLoadOlder={on(() => ({ type: 'loadOlderChannelMessages' }))}
        loadingOlder={activeChannelLoadingOlder(guilds)}
        onBack={on(() => ({ type: 'closeMobileChannel' }))}
        onSendMessage={on((text) => ({ type: 'sendGuildMessage', text }))}
        notice={<ServerMessagesNote />}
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
