import type {
  Guild,
  GuildMessage,
  Id,
  Member,
  RelayFeatures,
  RelayMessageOf,
  RelayRequest,
} from '../../relay/protocol';
import type { OlderPages } from '../../ui/olderPages';
import type { PendingRoles } from '../settings/members/pendingRoles';
import type { RoleCopy } from '../settings/roles/roleCopy';

/** The guild half of the signed-in view; built empty each time the view starts. */
export interface GuildState {
  /** In the order received; later creations and joins are appended, duplicates included. */
  readonly guilds: readonly Guild[];
  /** None is the home view. Kept even when a new guild list no longer holds it. */
  readonly activeGuild: string | null;
  readonly activeChannel: Id | null;
  /** Oldest first, keyed by `idKey` of the channel id; entries are never dropped. */
  readonly channelMessages: ReadonlyMap<string, readonly GuildMessage[]>;
  /** How far back each channel's history can still be paged, keyed as `channelMessages`. */
  readonly channelPages: ReadonlyMap<string, OlderPages>;
  /** The last list received, whichever guild it was for. */
  readonly members: readonly Member[];
  /** Narrow layout: the active channel fills the window. */
  readonly mobileChannelOpen: boolean;
  readonly createGuildOpen: boolean;
  readonly inviteOpen: boolean;
  readonly settingsOpen: boolean;
  /** The last "Save Changes" of the overview since the settings opened; none before the first. */
  readonly settingsSave: SettingsSave | null;
  /** The guild whose "Leave" the user is asked to confirm. */
  readonly leaveAsked: string | null;
}

/** Where a saved overview stands: sent and awaited, confirmed by the relay, or kept on this device. */
export interface SettingsSave {
  readonly guildId: string;
  readonly outcome: 'pending' | 'saved' | 'localOnly';
}

export const emptyGuildState: GuildState = {
  guilds: [],
  activeGuild: null,
  activeChannel: null,
  channelMessages: new Map(),
  channelPages: new Map(),
  members: [],
  mobileChannelOpen: false,
  createGuildOpen: false,
  inviteOpen: false,
  settingsOpen: false,
  settingsSave: null,
  leaveAsked: null,
};

/** What the steps read from outside, so that they stay functions of their arguments. */
export interface GuildContext {
  /** The signed-in user. */
  readonly username: string;
  /** Off: messages from others raise neither tone nor notification. */
  readonly soundEnabled: boolean;
  /** Milliseconds since the Unix epoch. */
  readonly nowMs: () => number;
  /** What the relay announced at sign-in. */
  readonly features: RelayFeatures;
}

/** The relay messages that change guild state. */
export const guildMessageTypes = [
  'GUILDS_LIST',
  'GUILD_CREATED',
  'CHANNEL_CREATED',
  'CATEGORY_CREATED',
  'CATEGORY_DELETED',
  'CHANNEL_HISTORY',
  'NEW_GUILD_MSG',
  'GUILD_MEMBERS',
  'ROLE_CREATED',
  'ROLE_UPDATED',
  'ROLE_DELETED',
  'MEMBER_ROLE_ADDED',
  'MEMBER_ROLE_REMOVED',
  'GUILD_UPDATED',
  'MEMBER_JOINED',
  'MEMBER_LEFT',
  'GUILD_LEFT',
] as const;

export type GuildEvent = RelayMessageOf<(typeof guildMessageTypes)[number]>;

export type GuildDialog = 'createGuild' | 'invite' | 'settings';

/** The operations of the rail, the sidebars, the channel views and the dialogs. */
export type GuildOperation =
  /** A rail guild button; the narrow layout also closes a full-window channel. */
  | { readonly type: 'selectGuild'; readonly guild: Guild; readonly mobile: boolean }
  /** The rail's home button: home in place of any guild, without the friends view. */
  | { readonly type: 'selectHome' }
  /** A channel row of the desktop sidebar: fetched at once, even when already chosen. */
  | { readonly type: 'selectChannel'; readonly channelId: Id }
  /** A channel row of the narrow guild view, opening it full-window. */
  | { readonly type: 'openMobileChannel'; readonly channelId: Id }
  | { readonly type: 'closeMobileChannel' }
  /** The active channel was scrolled near its top: the page before its oldest message, if any. */
  | { readonly type: 'loadOlderChannelMessages' }
  /** An invite card: opens a guild the user is in, else asks to join. */
  | { readonly type: 'joinGuild'; readonly inviteCode: string }
  /** A member row: leaves the guild for the conversation with that member. */
  | { readonly type: 'messageMember'; readonly member: Member }
  /**
   * The overview's "Save Changes": the copy is applied at once, and sent too when the relay keeps
   * guild settings; otherwise the next guild list overwrites it.
   */
  | { readonly type: 'updateGuild'; readonly guild: Guild }
  /** To the active channel, shown at once as a local entry. */
  | { readonly type: 'sendGuildMessage'; readonly text: string }
  | { readonly type: 'addMemberRole' | 'removeMemberRole'; readonly targetUserId: Id; readonly roleId: Id }
  /** The create dialog's name; sent trimmed, closing the dialog, unless blank. */
  | { readonly type: 'createGuild'; readonly name: string }
  /** A sidebar category's prompt answer; the channel appears when the relay reports it. */
  | { readonly type: 'createChannel'; readonly categoryId: Id; readonly name: string }
  | { readonly type: 'setGuildDialog'; readonly dialog: GuildDialog; readonly open: boolean }
  /** "Leave Server": asks to confirm leaving that guild; none closes the question. */
  | { readonly type: 'askLeaveGuild'; readonly guildId: string | null }
  /** The confirmed "Leave": the guild goes when the relay reports it left. */
  | { readonly type: 'leaveGuild'; readonly guildId: string }
  | SettingsOperation;

/**
 * The server settings' changes to one guild, each sent as the settings make it; the settings show
 * the outcome when the relay's event has updated the guild.
 */
export type SettingsOperation =
  /** The category form's name, trimmed and not blank. */
  | { readonly type: 'createCategory'; readonly guildId: string; readonly name: string }
  | { readonly type: 'deleteCategory'; readonly guildId: string; readonly categoryId: Id }
  /** The role form's name, trimmed and not blank; the wire gives it the new role's colour. */
  | { readonly type: 'createRole'; readonly guildId: string; readonly name: string }
  /** The role editor's working copy, name and colour as typed. */
  | { readonly type: 'updateRole'; readonly guildId: string; readonly role: RoleCopy }
  | { readonly type: 'deleteRole'; readonly guildId: string; readonly roleId: Id }
  /** The members tab's ticked boxes for one member: one request per change. */
  | {
      readonly type: 'saveMemberRoles';
      readonly guildId: string;
      readonly targetUserId: Id;
      readonly changes: PendingRoles;
    };

export type GuildInput = GuildEvent | GuildOperation;

/** How the guild views that build their own operations hand them on. */
export type GuildDispatch = (operation: GuildOperation) => void;

export type GuildEffect =
  | { readonly kind: 'send'; readonly request: RelayRequest }
  /** The tone and notification of a channel message from someone else. */
  | { readonly kind: 'messageAlert'; readonly title: string; readonly body: string; readonly conversation: string }
  /** One console line, as its arguments. */
  | { readonly kind: 'log'; readonly line: readonly unknown[] };

/** Values the shell owns beside the guild state that a step changes; applied in the same step. */
export interface OutsideChange {
  readonly showFriends?: false;
  readonly closeConversation?: true;
  /** Opened as a typed name is. */
  readonly openConversation?: string;
}

export interface GuildUpdate {
  readonly state: GuildState;
  readonly effects: readonly GuildEffect[];
  readonly outside?: OutsideChange;
}

