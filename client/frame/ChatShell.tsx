import { useEffect } from 'react';
import { requestNotificationPermission } from '../direct/alerts/messageAlert';
import { MobileChatView } from '../direct/mobile/MobileChatView';
import { MobileHomeList } from '../direct/mobile/MobileHomeList';
import { AddFriendDialog } from '../direct/views/AddFriendDialog';
import { ConversationPane } from '../direct/views/ConversationPane';
import { FriendsView } from '../direct/views/FriendsView';
import { HomeSidebar } from '../direct/views/HomeSidebar';
import { UserProfilePanel } from '../direct/views/UserProfilePanel';
import { askText } from '../platform/dialogs';
import type { RelaySocket } from '../platform/socket';
import { serialiseRequest } from '../relay/protocol';
import { MobileShell } from './MobileShell';
import { ServerRail } from './ServerRail';
import { useIsMobile } from './useIsMobile';
import { useShell } from './useShell';
import { WelcomeScreen } from './welcome/WelcomeScreen';

export interface ChatShellProps {
  readonly ws: RelaySocket;
  readonly username: string;
  readonly onLogout: () => void;
}

/** The signed-in view; built afresh at every sign-in and every reconnection. */
export function ChatShell({ ws, username, onLogout }: ChatShellProps) {
  const { state, actions } = useShell(ws, username);
  const isMobile = useIsMobile();

  useEffect(() => {
    console.log('Fetching conversations for:', username);
    for (const type of ['FETCH_CONVERSATIONS', 'FETCH_FRIENDS', 'FETCH_GUILDS'] as const) {
      ws.send(serialiseRequest({ type }));
    }
  }, [ws, username]);

  const { direct, friends } = state;
  const serverRail = (
    <ServerRail
      guilds={[]}
      activeGuild={null}
      onSelectHome={actions.selectHome}
      onSelectGuild={() => undefined}
      onCreateServer={() => undefined}
    />
  );

  if (isMobile && direct.activeConvo !== null) {
    return (
      <MobileChatView
        activeConvo={direct.activeConvo}
        messages={direct.messages}
        onBack={actions.closeConversation}
        onSendMessage={actions.sendMobileMessage}
      />
    );
  }
  if (isMobile) {
    return (
      <MobileShell serverRail={serverRail}>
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
      </MobileShell>
    );
  }

  return (
    <div className="flex h-full w-full overflow-hidden bg-page">
      {serverRail}
      <HomeSidebar
        username={username}
        soundEnabled={state.soundEnabled}
        onToggleSound={actions.toggleSound}
        onRequestNotifications={requestNotificationPermission}
        onSignOut={onLogout}
        conversations={direct.conversations}
        activeConvo={direct.activeConvo}
        onHome={actions.goHome}
        onShowFriends={actions.showFriendsView}
        onOpenConversation={actions.openConversation}
        onSelectConversation={actions.chooseConversation}
      />
      <main className="flex min-w-0 flex-1 flex-col overflow-hidden bg-page">
        {direct.activeConvo !== null ? (
          <ConversationPane
            activeConvo={direct.activeConvo}
            messages={direct.messages}
            recipientKey={direct.recipientKey}
            composerText={direct.composerText}
            onComposerTextChange={actions.setComposerText}
            onSendDirectMessage={actions.sendDirectMessage}
            onOpenProfile={actions.openProfile}
          />
        ) : state.showFriends ? (
          <FriendsView
            friends={friends}
            onMessage={actions.messageFriend}
            onRemove={actions.removeFriend}
            onAccept={actions.acceptFriendRequest}
            onReject={actions.rejectFriendRequest}
            onAddFriend={actions.openAddFriend}
          />
        ) : (
          <WelcomeScreen />
        )}
      </main>
      {state.addFriendOpen && <AddFriendDialog onSend={actions.sendFriendRequest} onClose={actions.closeAddFriend} />}
      {state.profileUser !== null && (
        <UserProfilePanel username={state.profileUser} messages={direct.messages} onClose={actions.closeProfile} />
      )}
    </div>
  );
}
