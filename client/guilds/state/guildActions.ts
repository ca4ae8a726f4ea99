import type { Guild, Id, Member } from '../../relay/protocol';
import type { GuildDialog, GuildOperation } from './guildState';

/** What the guild views may do to the guild state. */
export interface GuildActions {
  /** A rail guild button; the narrow layout also closes a full-window channel. */
  readonly selectGuild: (guild: Guild, mobile: boolean) => void;
  /** The rail's home button: home in place of any guild, without the friends view. */
  readonly selectHome: () => void;
  /** A desktop sidebar row: fetched at once, even when already chosen. */
  readonly selectChannel: (channelId: Id) => void;
  readonly openMobileChannel: (channelId: Id) => void;
  readonly closeMobileChannel: () => void;
  /** An invite card's code: opens a guild the user is in, else asks to join. */
  readonly joinGuild: (inviteCode: string) => void;
  /** A member row: the conversation with that member, in place of the guild. */
  readonly messageMember: (member: Member) => void;
  /** The settings view's local copy of a guild. */
  readonly updateGuild: (guild: Guild) => void;
  readonly sendGuildMessage: (text: string) => void;
  readonly addMemberRole: (targetUserId: Id, roleId: Id) => void;
  readonly removeMemberRole: (targetUserId: Id, roleId: Id) => void;
  readonly createGuild: (name: string) => void;
  /** A sidebar category's prompt answer. */
  readonly createChannel: (categoryId: Id, name: string) => void;
  readonly setGuildDialog: (dialog: GuildDialog, open: boolean) => void;
}

export function guildActions(dispatch: (operation: GuildOperation) => void): GuildActions {
  return {
    selectGuild: (guild, mobile) => {
      dispatch({ type: 'selectGuild', guild, mobile });
    },
    selectHome: () => {
      dispatch({ type: 'selectHome' });
    },
    selectChannel: (channelId) => {
      dispatch({ type: 'selectChannel', channelId });
    },
    openMobileChannel: (channelId) => {
      dispatch({ type: 'openMobileChannel', channelId });
    },
    closeMobileChannel: () => {
      dispatch({ type: 'closeMobileChannel' });
    },
    joinGuild: (inviteCode) => {
      dispatch({ type: 'joinGuild', inviteCode });
    },
    messageMember: (member) => {
      dispatch({ type: 'messageMember', member });
    },
    updateGuild: (guild) => {
      dispatch({ type: 'updateGuild', guild });
    },
    sendGuildMessage: (text) => {
      dispatch({ type: 'sendGuildMessage', text });
    },
    addMemberRole: (targetUserId, roleId) => {
      dispatch({ type: 'addMemberRole', targetUserId, roleId });
    },
    removeMemberRole: (targetUserId, roleId) => {
      dispatch({ type: 'removeMemberRole', targetUserId, roleId });
    },
    createGuild: (name) => {
      dispatch({ type: 'createGuild', name });
    },
    createChannel: (categoryId, name) => {
      dispatch({ type: 'createChannel', categoryId, name });
    },
    setGuildDialog: (dialog, open) => {
      dispatch({ type: 'setGuildDialog', dialog, open });
    },
  };
}
