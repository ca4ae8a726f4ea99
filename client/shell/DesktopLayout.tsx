import type { ReactNode } from 'react';
import { requestNotificationPermission } from '../direct/alerts/messageAlert';
import { selectedTrust } from '../direct/conversations/directState';
import type { MessageEntry } from '../direct/messageEntry';
import { AddFriendDialog } from '../direct/views/AddFriendDialog';
import { ConversationPane } from '../direct/views/ConversationPane';
import { FriendsView } from '../direct/views/FriendsView';
import { HomeSidebar } from '../direct/views/HomeSidebar';
import { SafetyNumber } from '../direct/views/SafetyNumber';
import { UserProfilePanel } from '../direct/views/UserProfilePanel';
import { ChannelInviteCard } from '../guilds/invites/ChannelInviteCard';
import { InviteCard } from '../guilds/invites/InviteCard';
import { InviteDialog } from '../guilds/invites/InviteDialog';
import { findInviteCode } from '../guilds/invites/inviteLinks';
import { MemberList } from '../guilds/members/MemberList';
import { ServerSettingsModal } from '../guilds/settings/ServerSettingsModal';
import { activeChannelLoadingOlder } from '../guilds/state/channelPages';
import {
  activeChannelMessages,
  activeChannelRecord,
  activeGuildRecord,
  inviteGuildName,
  offersLeave,
  settingsSaveOf,
  sidebarCategories,
  userRank,
} from '../guilds/state/selectors';
import { GuildChannelView } from '../guilds/views/GuildChannelView';
import { GuildSidebar } from '../guilds/views/GuildSidebar';
import type { RelayFeatures } from '../relay/protocol';
import { type ShellDispatch, inputCallbacks } from './inputCallbacks';
import type { ShellState } from './shellStep';
import { useOwnPublicKey } from './useOwnPublicKey';
import { WelcomeScreen } from './welcome/WelcomeScreen';

export interface LayoutProps {
  readonly state: ShellState;
  readonly dispatch: ShellDispatch;
  readonly username: string;
  /** Told on the user's own profile: the relay could open the secret key. */
  readonly relayReadsKey?: boolean;
  /** What the relay announced at sign-in. */
  readonly features: RelayFeatures;
  readonly onLogout: () => void;
  readonly serverRail: ReactNode;
}

/** Three columns (rail, sidebar, main area) with the dialogs drawn over them. */
export function DesktopLayout({
  state,
  dispatch,
  username,
  relayReadsKey = false,
  features,
  onLogout,
  serverRail,
}: LayoutProps) {
  const { direct, friends, guilds } = state;
  const on = inputCallbacks(dispatch);
  const ownKey = useOwnPublicKey();
  const joinGuild = on((inviteCode: string) => ({ type: 'joinGuild', inviteCode }));
  const guild = activeGuildRecord(guilds);
  const inGuild = guilds.activeGuild !== null;

  const directInvite = (entry: MessageEntry) => {
    const code = findInviteCode(entry.content);
    return (
      code !== null && (
        <InviteCard
          code={code}
          sender={entry.sender}
          guilds={guilds.guilds}
          memberCount={guilds.members.length}
          onJoinGuild={joinGuild}
        />
      )
    );
  };
  const channelInvite = (content: string) => {
    const code = findInviteCode(content);
    return code !== null && <ChannelInviteCard code={code} onJoinGuild={joinGuild} />;
  };

  return (
    <div className="flex h-full w-full overflow-hidden bg-page">
      {serverRail}
      {inGuild ? (
        <GuildSidebar
          guild={guild}
          categories={sidebarCategories(guilds)}
          activeChannel={guilds.activeChannel}
          onSelectChannel={on((channelId) => ({ type: 'selectChannel', channelId }))}
          onCreateChannel={on((category, name) => ({ type: 'createChannel', categoryId: category.id, name }))}
          onOpenSettings={on(() => ({ type: 'setGuildDialog', dialog: 'settings', open: true }))}
        />
      ) : (
        <HomeSidebar
          username={username}
          soundEnabled={state.soundEnabled}
          onToggleSound={on(() => ({ type: 'toggleSound' }))}
          onRequestNotifications={requestNotificationPermission}
          onSignOut={onLogout}
          conversations={direct.conversations}
          activeConvo={direct.activeConvo}
          onHome={on(() => ({ type: 'goHome' }))}
          onShowFriends={on(() => ({ type: 'showFriendsView' }))}
          onOpenConversation={on((name) => ({ type: 'openConversation', name }))}
          onSelectConversation={on((name) => ({ type: 'chooseConversation', name }))}
        />
      )}
      <main className="flex min-w-0 flex-1 flex-col overflow-hidden bg-page">
        {inGuild ? (
          <GuildChannelView
            channel={activeChannelRecord(guilds)}
            activeChannel={guilds.activeChannel}
            messages={activeChannelMessages(guilds)}
            onLoadOlder={on(() => ({ type: 'loadOlderChannelMessages' }))}
            loadingOlder={activeChannelLoadingOlder(guilds)}
            onSendMessage={on((text) => ({ type: 'sendGuildMessage', text }))}
            onInviteClick={on(() => ({ type: 'setGuildDialog', dialog: 'invite', open: true }))}
            renderInvite={channelInvite}
            memberList={
              <MemberList
                members={guilds.members}
                guild={guild}
                currentUserRole={userRank(guilds, username)}
                onMemberClick={on((member) => ({ type: 'messageMember', member }))}
                onAddRole={on((targetUserId, roleId) => ({ type: 'addMemberRole', targetUserId, roleId }))}
                onRemoveRole={on((targetUserId, roleId) => ({ type: 'removeMemberRole', targetUserId, roleId }))}
              />
            }
          />
        ) : direct.activeConvo !== null ? (
          <ConversationPane
            activeConvo={direct.activeConvo}
            messages={direct.messages}
            trust={selectedTrust(direct)}
            sendHeld={direct.sendHeld}
            composerText={direct.composerText}
            onComposerTextChange={on((text) => ({ type: 'setComposerText', text }))}
            onSendDirectMessage={on(() => ({ type: 'sendDirectMessage' }))}
            onAcceptKey={on((peer) => ({ type: 'acceptNewKey', peer }))}
            onNoKeyNoticeShown={on((peer) => ({ type: 'noKeyNoticeShown', peer }))}
            onOpenProfile={on((sender) => ({ type: 'openProfile', sender }))}
            renderInvite={directInvite}
            // Channel traffic brings the newest direct message into view as well.
            scrollTrigger={guilds.channelMessages}
            onLoadOlder={on(() => ({ type: 'loadOlderMessages' }))}
            loadingOlder={direct.olderPages.askedBefore !== null}
          />
        ) : state.showFriends ? (
          <FriendsView
            friends={friends}
            onMessage={on((name) => ({ type: 'messageFriend', name }))}
            onRemove={on((username) => ({ type: 'removeFriend', username }))}
            onAccept={on((requestId) => ({ type: 'acceptFriendRequest', requestId }))}
            onReject={on((requestId) => ({ type: 'rejectFriendRequest', requestId }))}
            onAddFriend={on(() => ({ type: 'openAddFriend' }))}
          />
        ) : (
          <WelcomeScreen />
        )}
      </main>
      {state.addFriendOpen && (
        <AddFriendDialog
          onSend={on((name) => ({ type: 'sendFriendRequest', name }))}
          onClose={on(() => ({ type: 'closeAddFriend' }))}
        />
      )}
      {guilds.inviteOpen && (
        <InviteDialog
          guildId={guilds.activeGuild}
          guildName={inviteGuildName(guilds)}
          onClose={on(() => ({ type: 'setGuildDialog', dialog: 'invite', open: false }))}
        />
      )}
      {guilds.settingsOpen && guild !== undefined && (
        <ServerSettingsModal
          guild={guild}
          members={guilds.members}
          saveOutcome={settingsSaveOf(guilds, guild.id)}
          onLeave={
            offersLeave(guilds, guild.id, username, features)
              ? on(() => ({ type: 'askLeaveGuild', guildId: guild.id }))
              : undefined
          }
          dispatch={dispatch}
          onClose={on(() => ({ type: 'setGuildDialog', dialog: 'settings', open: false }))}
        />
      )}
      {state.profileUser !== null && (
        <UserProfilePanel
          username={state.profileUser}
          relayReadsKey={relayReadsKey && state.profileUser === username}
          messages={direct.messages}
          onClose={on(() => ({ type: 'closeProfile' }))}
          safetyNumber={
            <SafetyNumber
              peer={state.profileUser}
              ownKey={ownKey}
              pin={direct.pinnedKeys.get(state.profileUser)}
              onMarkVerified={on((peer) => ({ type: 'markVerified', peer }))}
            />
          }
        />
      )}
    </div>
  );
}
