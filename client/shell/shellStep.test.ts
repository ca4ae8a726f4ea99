import { describe, expect, test } from 'vitest';
import { directMessageTypes } from '../direct/conversations/directState';
import { friendsMessageTypes } from '../direct/friends/reduceFriends';
import { guildMessageTypes } from '../guilds/state/guildState';
import { signInMessageTypes } from '../identity/signInSteps';
import { type RelayMessageType, relayMessageTypes } from '../relay/protocol';
import { shellMessageTypes } from './shellStep';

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
