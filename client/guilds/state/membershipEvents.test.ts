import { describe, expect, test } from 'vitest';
import type { GuildInput, GuildState } from './guildState';
import { annContext, channel, guild, member, requestsOf, run, stateWith } from '../../testing/guildTesting';
import { reduceGuilds } from './reduceGuilds';

const ben = member('ben', 7);
const cat = member('cat', 8);
const dan = member('dan', 9);
const inG1 = stateWith({
  guilds: [guild('g1', { channels: [channel('c1')] }), guild('g2')],
  activeGuild: 'g1',
  activeChannel: 'c1',
  members: [ben, cat],
});

const joined = (guildId: string, who = dan): GuildInput => ({ type: 'MEMBER_JOINED', guildId, member: who });
const left = (guildId: string, userId: string | number): GuildInput => ({ type: 'MEMBER_LEFT', guildId, userId });
const guildLeft = (guildId: string): GuildInput => ({ type: 'GUILD_LEFT', guildId });

describe('members joining and leaving', () => {
  test.each([
    { name: 'a join in the active guild is appended', start: inG1, input: joined('g1'), members: [ben, cat, dan] },
    { name: 'a departure from the active guild, its id as text', start: inG1, input: left('g1', '7'), members: [cat] },
  ])('$name', ({ start, input, members }) => {
    const { state, effects } = run([input], start);
    expect(state.members).toEqual(members);
    expect(effects).toEqual([]);
  });

  test.each([
    { name: 'a join in another guild', start: inG1, input: joined('g2') },
    { name: 'a join of someone listed, by the id in its other form', start: inG1, input: joined('g1', member('ben', '7')) },
    { name: 'a join on the home view', start: { ...inG1, activeGuild: null }, input: joined('g1') },
    { name: 'a departure from another guild', start: inG1, input: left('g2', 7) },
    { name: 'a departure of someone not listed', start: inG1, input: left('g1', 9) },
  ])('changes nothing: $name', ({ start, input }) => {
    expect(reduceGuilds(start, input, annContext()).state).toBe(start);
  });
});

describe('leaving a guild', () => {
  test('asking to leave and confirming sends the request; the guild stays until the relay reports it', () => {
    const { state, effects } = run([{ type: 'askLeaveGuild', guildId: 'g2' }], inG1);
    expect(state.leaveAsked).toBe('g2');
    const confirmed = run([{ type: 'leaveGuild', guildId: 'g2' }], state);
    expect(requestsOf([...effects, ...confirmed.effects])).toEqual([{ type: 'LEAVE_GUILD', guildId: 'g2' }]);
    expect(confirmed.state).toMatchObject({ guilds: inG1.guilds, leaveAsked: null });
  });

  test('cancelling sends nothing', () => {
    const asked: GuildInput = { type: 'askLeaveGuild', guildId: 'g1' };
    const { state, effects } = run([asked, { type: 'askLeaveGuild', guildId: null }], inG1);
    expect(state).toEqual(inG1);
    expect(effects).toEqual([]);
  });

  test('another guild left: it goes from the rail, the selection and member list stay', () => {
    const { state, effects, outside } = run([guildLeft('g2')], inG1);
    expect(state).toEqual({ ...inG1, guilds: [inG1.guilds[0]] });
    expect([effects, outside]).toEqual([[], []]);
  });

  test('the active guild left: home as the home button goes, with its dialogs closed and nothing fetched', () => {
    const open: GuildState = { ...inG1, settingsOpen: true, inviteOpen: true, leaveAsked: 'g1' };
    const { state, effects, outside } = run([guildLeft('g1')], open);
    expect(state).toMatchObject({
      guilds: [guild('g2')],
      activeGuild: null,
      activeChannel: null,
      settingsOpen: false,
      inviteOpen: false,
      leaveAsked: null,
    });
    expect(outside).toEqual(run([{ type: 'selectHome' }], inG1).outside);
    expect(effects).toEqual([]);
  });

  test('a guild listed twice goes entirely', () => {
    const twice = stateWith({ guilds: [guild('g1'), guild('g2'), guild('g1')] });
    expect(run([guildLeft('g1')], twice).state.guilds).toEqual([guild('g2')]);
  });

  test('an unknown guild changes nothing', () => {
    expect(reduceGuilds(inG1, guildLeft('g9'), annContext()).state).toBe(inG1);
  });
});
