import { type Id, type Member, type RelayMessageOf, memberUserId } from '../../relay/protocol';
import type { GuildState, GuildUpdate } from './guildState';
import { sameId } from './ids';

type MembershipEvent = RelayMessageOf<'MEMBER_JOINED' | 'MEMBER_LEFT' | 'GUILD_LEFT'>;

/** The rail's home button: no guild, the open conversation and a full-window channel kept. */
export function homeSelected(state: GuildState): GuildUpdate {
  return { state: { ...state, activeGuild: null, activeChannel: null }, effects: [], outside: { showFriends: false } };
}

// The member list holds the active guild's members only.
const isActive = (state: GuildState, guildId: string) => state.activeGuild !== null && sameId(state.activeGuild, guildId);

const isUser = (userId: Id) => (member: Member) => sameId(memberUserId(member), userId);

const only = (state: GuildState): GuildUpdate => ({ state, effects: [] });

function guildLeft(state: GuildState, guildId: string): GuildUpdate {
  const guilds = state.guilds.filter((guild) => !sameId(guild.id, guildId));
  const asked = state.leaveAsked !== null && sameId(state.leaveAsked, guildId);
  const active = isActive(state, guildId);
  if (guilds.length === state.guilds.length && !asked && !active) return only(state);
  const left = { ...state, guilds, leaveAsked: asked ? null : state.leaveAsked };
  // Its settings and invite would have no guild to show.
  return active ? homeSelected({ ...left, settingsOpen: false, inviteOpen: false }) : only(left);
}

/** Members who join or leave a guild the user is in, and the user's own leaving. */
export function receiveMembershipEvent(state: GuildState, event: MembershipEvent): GuildUpdate {
  switch (event.type) {
    // Appended, never a new list: the list fetched on selection may already hold the newcomer.
    case 'MEMBER_JOINED': {
      const { member } = event;
      if (!isActive(state, event.guildId) || state.members.some(isUser(memberUserId(member)))) return only(state);
      return only({ ...state, members: [...state.members, member] });
    }
    case 'MEMBER_LEFT': {
      const leaving = isUser(event.userId);
      if (!isActive(state, event.guildId) || !state.members.some(leaving)) return only(state);
      return only({ ...state, members: state.members.filter((member) => !leaving(member)) });
    }
    case 'GUILD_LEFT':
      return guildLeft(state, event.guildId);
  }
}
