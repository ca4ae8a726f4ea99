import { describe, expect, test } from 'vitest';
import { directMessageTypes } from '../direct/conversations/directState';
import { friendsMessageTypes } from '../direct/friends/reduceFriends';
import { guildMessageTypes } from '../guilds/state/guildState';
import { signInMessageTypes } from '../identity/signInSteps';
import { type RelayMessageType, readFeatures, relayMessageTypes } from '../relay/protocol';
import { type ShellContext, initialShellState, shellMessageTypes, stepShell } from './shellStep';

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
});
