import type { ReactNode } from 'react';
import { requestNotificationPermission } from '../direct/alerts/messageAlert';
import type { MessageEntry } from '../direct/messageEntry';
import { AddFriendDialog } from '../direct/views/AddFriendDialog';
import { ConversationPane } from '../direct/views/ConversationPane';
import { FriendsView } from '../direct/views/FriendsView';
import { HomeSidebar } from '../direct/views/HomeSidebar';
import { UserProfilePanel } from '../direct/views/UserProfilePanel';
import { ChannelInviteCard } from '../guilds/invites/ChannelInviteCard';
import { InviteCard } from '../guilds/invites/InviteCard';
import { InviteDialog } from '../guilds/invites/InviteDialog';
import { findInviteCode } from '../guilds/invites/inviteLinks';
import { MemberList } from '../guilds/members/MemberList';
import { ServerSettingsModal } from '../guilds/settings/ServerSettingsModal';
import {
  activeChannelMessages,
  activeChannelRecord,
  activeGuildRecord,
  inviteGuildName,
  sidebarCategories,
  userRank,
} from '../guilds/state/selectors';
import { GuildChannelView } from '../guilds/views/GuildChannelView';
import { GuildSidebar } from '../guilds/views/GuildSidebar';
import type { ShellActions } from './useShell';
import type { ShellState } from './shellStep';
import { WelcomeScreen } from './welcome/WelcomeScreen';

export interface LayoutProps {
  readonly state: ShellState;
  readonly actions: ShellActions;
  readonly username: string;
  readonly onLogout: () => void;
  readonly serverRail: ReactNode;
}

/** Three columns (rail, sidebar, main area) with the dialogs drawn over them. */
export function DesktopLayout({ state, actions, username, onLogout, serverRail }: LayoutProps) {
  const { direct, friends, guilds } = state;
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
          onJoinGuild={actions.joinGuild}
        />
      )
    );
  };
  const channelInvite = (content: string) => {
    const code = findInviteCode(content);
    return code !== null && <ChannelInviteCard code={code} onJoinGuild={actions.joinGuild} />;
  };

  return (
    <div className="flex h-full w-full overflow-hidden bg-page">
      {serverRail}
      {inGuild ? (
        <GuildSidebar
          guild={guild}
          categories={sidebarCategories(guilds)}
          activeChannel={guilds.activeChannel}
          onSelectChannel={actions.selectChannel}
          onCreateChannel={(category, answer) => {
            actions.createChannel(category.id, answer);
          }}
          onOpenSettings={() => {
            actions.setGuildDialog('settings', true);
          }}
        />
      ) : (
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
      )}
      <main className="flex min-w-0 flex-1 flex-col overflow-hidden bg-page">
        {inGuild ? (
          <GuildChannelView
            channel={activeChannelRecord(guilds)}
            activeChannel={guilds.activeChannel}
            messages={activeChannelMessages(guilds)}
            onSendMessage={actions.sendGuildMessage}
            onInviteClick={() => {
              actions.setGuildDialog('invite', true);
            }}
            renderInvite={channelInvite}
            memberList={
              <MemberList
                members={guilds.members}
                guild={guild}
                currentUserRole={userRank(guilds, username)}
                onMemberClick={actions.messageMember}
                onAddRole={actions.addMemberRole}
                onRemoveRole={actions.removeMemberRole}
              />
            }
          />
        ) : direct.activeConvo !== null ? (
          <ConversationPane
            activeConvo={direct.activeConvo}
            messages={direct.messages}
            recipientKey={direct.recipientKey}
            composerText={direct.composerText}
            onComposerTextChange={actions.setComposerText}
            onSendDirectMessage={actions.sendDirectMessage}
            onOpenProfile={actions.openProfile}
            renderInvite={directInvite}
            // Channel traffic brings the newest direct message into view as well.
            scrollTrigger={guilds.channelMessages}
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
      {guilds.inviteOpen && (
        <InviteDialog
          guildId={guilds.activeGuild}
          guildName={inviteGuildName(guilds)}
          onClose={() => {
            actions.setGuildDialog('invite', false);
          }}
        />
      )}
      {guilds.settingsOpen && guild !== undefined && (
        <ServerSettingsModal
          guild={guild}
          members={guilds.members}
          send={actions.sendRequest}
          onClose={() => {
            actions.setGuildDialog('settings', false);
          }}
          onUpdate={actions.updateGuild}
        />
      )}
      {state.profileUser !== null && (
        <UserProfilePanel username={state.profileUser} messages={direct.messages} onClose={actions.closeProfile} />
      )}
    </div>
  );
}
