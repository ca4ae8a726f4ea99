import { describe, expect, test } from 'vitest';
import { directMessageTypes } from '../direct/conversations/directState';
import { friendsMessageTypes } from '../direct/friends/reduceFriends';
import { guildMessageTypes } from '../guilds/state/guildState';
import { signInMessageTypes } from '../identity/signInSteps';
import { type RelayMessageType, readFeatures, relayMessageTypes } from '../relay/protocol';
import { type ShellContext, type ShellInput, type ShellState, initialShellState, shellMessageTypes, stepShell } from './shellStep';

const within = (types: readonly RelayMessageType[], type: RelayMessageType) => types.includes(type);

describe('who answers which relay message', () => {
  test('every message reaches the sign-in or the signed-in view; only ERROR reaches both', () => {
    const answered = relayMessageTypes.map((type) => [
      type,
      [within(signInMessageTypes, type) && 'sign-in', within(shellMessageTypes, type) && 'shell'].filter(Boolean),
    ]);
    const expected = relayMessageTypes.map((type) => [
      type,
      type === 'ERROR' ? ['sign-in', 'shell'] : within(signInMessageTypes, type) ? ['sign-in'] : ['shell'],
    ]);
    expect(answered).toEqual(expected);
  });

  // The shell routes by the first domain whose list holds the type; a type in two would never reach the second.
  test('no message belongs to two domains', () => {
    const domains = [directMessageTypes, friendsMessageTypes, guildMessageTypes];
    const claimed = relayMessageTypes.filter((type) => domains.filter((types) => within(types, type)).length > 1);
    expect(claimed).toEqual([]);
  });
});

describe('an ERROR in the signed-in view', () => {
  const context: ShellContext = {
    username: 'ann',
    readKeys: () => ({ publicKey: null, secretKey: null }),
    nowMs: () => 0,
    features: readFeatures(['guildSettings']),
  };
  const hall = { id: 'g1', name: 'Hall' };

  test('is alerted, and counts as the refusal of a save awaiting the relay', () => {
    const listed = stepShell(initialShellState, { type: 'GUILDS_LIST', guilds: [hall] }, context).state;
    const saving = stepShell(listed, { type: 'updateGuild', guild: { ...hall, name: 'Big Hall' } }, context).state;
    const { state, effects } = stepShell(saving, { type: 'ERROR', message: 'Permission denied' }, context);
    expect(effects).toEqual([{ kind: 'alert', text: 'Permission denied' }]);
    expect(state.guilds).toMatchObject({ guilds: [{ name: 'Big Hall' }], settingsSave: { outcome: 'localOnly' } });
  });

  const record = (id: number) => ({ id, sender: 'bob', recipient: 'ann', content: 'hi', timestamp: 1 });
  test.each<{ name: string; shown: ShellInput[]; older: ShellInput; request: string }>([
    {
      name: 'a conversation',
      shown: [
        { type: 'openConversation', name: 'bob' },
        { type: 'HISTORY', messages: [record(10)], withUser: 'bob', hasOlder: true },
      ],
      older: { type: 'loadOlderMessages' },
      request: 'FETCH_MSGS',
    },
    {
      name: 'a channel',
      shown: [
        { type: 'selectGuild', guild: { ...hall, channels: [{ id: 'c1', name: 'general', position: 0 }] }, mobile: false },
        { type: 'CHANNEL_HISTORY', channelId: 'c1', messages: [record(10)], hasOlder: true },
      ],
      older: { type: 'loadOlderChannelMessages' },
      request: 'FETCH_CHANNEL_MSGS',
    },
  ])('frees $name awaiting an older page to ask again, rather than waiting for ever', ({ shown, older, request }) => {
    const asked = (state: ShellState) =>
      stepShell(state, older, context).effects.filter(
        (effect) => effect.kind === 'send' && effect.request.type === request,
      ).length;
    const open = shown.reduce((state, input) => stepShell(state, input, context).state, initialShellState);
    const awaiting = stepShell(open, older, context).state;
    expect(asked(awaiting)).toBe(0);
    expect(asked(stepShell(awaiting, { type: 'ERROR', message: 'Too many requests' }, context).state)).toBe(1);
  });
});
