import type { GuildMessage, RelayRequest } from '../../relay/protocol';
import { guildOfInvite } from '../invites/inviteLinks';
import { saveRequests } from '../settings/members/pendingRoles';
import { roleUpdateRequest } from '../settings/roles/roleCopy';
import { askOlderChannelMessages } from './channelPages';
import { appendMessage, selectGuildRecord } from './guildEvents';
import type { GuildContext, GuildDialog, GuildOperation, GuildState, GuildUpdate } from './guildState';
import { homeSelected } from './membershipEvents';
import { saveGuildSettings } from './settingsSave';
import { sameId } from './ids';

const only = (state: GuildState): GuildUpdate => ({ state, effects: [] });
const send = (state: GuildState, ...requests: RelayRequest[]): GuildUpdate => ({
  state,
  effects: requests.map((request) => ({ kind: 'send', request })),
});

const DIALOG_FLAGS = {
  createGuild: 'createGuildOpen',
  invite: 'inviteOpen',
  settings: 'settingsOpen',
} as const satisfies Record<GuildDialog, keyof GuildState>;

/** One operation of the guild views; the fetches a new selection needs come from `followUps`. */
export function applyGuildOperation(state: GuildState, operation: GuildOperation, context: GuildContext): GuildUpdate {
  switch (operation.type) {
    case 'selectGuild': {
      const selected = selectGuildRecord(state, operation.guild);
      return {
        state: operation.mobile ? { ...selected, mobileChannelOpen: false } : selected,
        effects: [],
        outside: { showFriends: false, closeConversation: true },
      };
    }
    // The open conversation and a full-window channel stay as they are.
    case 'selectHome':
      return homeSelected(state);
    // Sent even for the chosen channel: choosing it again reloads its history.
    case 'selectChannel':
      return send({ ...state, activeChannel: operation.channelId }, {
        type: 'FETCH_CHANNEL_MSGS',
        channelId: operation.channelId,
      });
    case 'openMobileChannel':
      return only({ ...state, activeChannel: operation.channelId, mobileChannelOpen: true });
    case 'closeMobileChannel':
      return only({ ...state, mobileChannelOpen: false });
    case 'loadOlderChannelMessages':
      return askOlderChannelMessages(state);
    case 'joinGuild': {
      const known = guildOfInvite(state.guilds, operation.inviteCode);
      if (known !== undefined) return only(selectGuildRecord(state, known));
      return send(state, { type: 'JOIN_GUILD', inviteCode: operation.inviteCode });
    }
    // Direct conversations are addressed by user name, which every member record carries.
    case 'messageMember':
      return {
        state: { ...state, activeGuild: null, activeChannel: null },
        effects: [],
        outside: { openConversation: operation.member.username },
      };
    case 'updateGuild':
      return saveGuildSettings(state, operation.guild, context);
    case 'sendGuildMessage': {
      const { activeChannel } = state;
      if (activeChannel === null || operation.text.trim() === '') return only(state);
      const now = context.nowMs();
      // Never matched with the relay's copy: it stays until the channel's history is fetched again.
      const entry: GuildMessage = {
        id: `temp-${String(now)}`,
        sender: context.username,
        content: operation.text,
        timestamp: Math.floor(now / 1000),
        encrypted: false,
      };
      return send(appendMessage(state, activeChannel, entry), {
        type: 'SEND_GUILD_MSG',
        channelId: activeChannel,
        content: operation.text,
      });
    }
    // Not applied here: the member list changes when the relay's event arrives.
    case 'addMemberRole':
    case 'removeMemberRole': {
      if (state.activeGuild === null) return only(state);
      const type = operation.type === 'addMemberRole' ? 'ADD_MEMBER_ROLE' : 'REMOVE_MEMBER_ROLE';
      const { targetUserId, roleId } = operation;
      return send(state, { type, guildId: state.activeGuild, targetUserId, roleId });
    }
    case 'createGuild': {
      const name = operation.name.trim();
      if (name === '') return only(state);
      return send({ ...state, createGuildOpen: false }, { type: 'CREATE_GUILD', name });
    }
    // The fallback voice group asks for a voice channel; every other group, a text one.
    case 'createChannel': {
      if (state.activeGuild === null || operation.name === '') return only(state);
      const { categoryId } = operation;
      return send(state, {
        type: 'CREATE_CHANNEL',
        guildId: state.activeGuild,
        name: operation.name.trim(),
        categoryId,
        channelType: sameId(categoryId, 'voice-channels') ? 'voice' : 'text',
      });
    }
    // Settings that open start without the outcome of an earlier save.
    case 'setGuildDialog': {
      const opened = { ...state, [DIALOG_FLAGS[operation.dialog]]: operation.open };
      return only(operation.dialog === 'settings' && operation.open ? { ...opened, settingsSave: null } : opened);
    }
    case 'askLeaveGuild':
      return only({ ...state, leaveAsked: operation.guildId });
    case 'leaveGuild':
      return send({ ...state, leaveAsked: null }, { type: 'LEAVE_GUILD', guildId: operation.guildId });
    case 'createCategory':
      return send(state, { type: 'CREATE_CATEGORY', guildId: operation.guildId, name: operation.name });
    case 'deleteCategory':
      return send(state, { type: 'DELETE_CATEGORY', guildId: operation.guildId, categoryId: operation.categoryId });
    case 'createRole':
      return send(state, { type: 'CREATE_ROLE', guildId: operation.guildId, name: operation.name });
    case 'updateRole':
      return send(state, roleUpdateRequest(operation.guildId, operation.role));
    case 'deleteRole':
      return send(state, { type: 'DELETE_ROLE', guildId: operation.guildId, roleId: operation.roleId });
    case 'saveMemberRoles':
      return send(state, ...saveRequests(operation.changes, operation.guildId, operation.targetUserId));
  }
}
