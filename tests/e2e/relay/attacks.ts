// The attacks of the availability table, in the order it runs them against one relay, all at the
// relay's default limits and on loopback.
import type { RelayRequest } from '../../../client/relay/protocol';
import { type Attack, Crowd, type Target, attackerAddress, setUpAccount } from './crowd';
import { password } from './loadClient';
import { maximalGuild } from './maximalGuild';
import { victimName } from './victim';

/** Sockets of a flood: half the relay's connections for one address. */
const floodSockets = 32;
const floodDepth = 4;

/**
 * Many sockets spread over `addresses`, each keeping `floodDepth` of what `request` makes
 * unanswered.
 */
function flood(name: string, request: (serial: number) => RelayRequest, addresses = [attackerAddress]): Attack {
  return {
    name,
    prepare: (target: Target) =>
      Promise.resolve(() => {
        const crowd = new Crowd(target.url);
        let serial = 0;
        crowd.run(floodSockets, async (index) => {
          const client = await crowd.connect(addresses[index % addresses.length] ?? attackerAddress);
          if (client === undefined) return crowd.wait(250);
          await crowd.keepBusy(client, floodDepth, () => request((serial += 1)), () => true);
        });
        return crowd;
      }),
  };
}

const registerFlood = flood('REGISTER flood', (serial) => ({
  type: 'REGISTER',
  username: `flood${String(serial)}`,
  password,
}));

/** Guessing the victim's password: the tries run out for the attacker's address, not for the victim. */
const guess = (serial: number): RelayRequest => ({ type: 'LOGIN', username: victimName, password: `guess ${String(serial)}` });
const loginFlood = flood('LOGIN flood, wrong passwords', guess);

/**
 * The same guesses from 32 addresses, each within its own allowance of failed sign-ins: together
 * they want every password job, and the victim waits its address's turn among theirs.
 */
const guessers = Array.from({ length: floodSockets }, (_, i) => `127.0.1.${String(i + 1)}`);
const spreadLoginFlood = flood('LOGIN flood from 32 addresses', guess, guessers);

/** Past the cap of 64 connections for each of several addresses, none of them ever signing in. */
const idleAddresses = ['127.0.0.10', '127.0.0.11', '127.0.0.12', '127.0.0.13'];
const idleSocketsPerAddress = 80;

const idleSockets: Attack = {
  name: 'idle sockets, never signed in',
  prepare: (target: Target) =>
    Promise.resolve(() => {
      const crowd = new Crowd(target.url);
      crowd.run(idleAddresses.length * idleSocketsPerAddress, async (index) => {
        const client = await crowd.connect(idleAddresses[index % idleAddresses.length] ?? attackerAddress);
        if (client === undefined) return crowd.wait(250);
        await client.closed;
      });
      return crowd;
    }),
};

/**
 * Readers that ask for about a megabyte of history again and again and never read it. Together
 * they ask for well over the relay's send budget (64 MiB) even after the kernel's socket buffers
 * have taken their share, though each stays under its own queue's limit (8 MiB); each lets go
 * after a while and a fresh one takes its place. Each such reply costs its reader many requests,
 * so the relay reads the rest of its fetches slower, which may keep them under the budget.
 */
const slowReaderCount = 24;
const fetchesEach = 7;
const readerHoldMs = 5000;

const slowReaders: Attack = {
  name: 'readers that stop reading',
  async prepare(target: Target) {
    const [hoarder, sender] = [await setUpAccount(target.url, 'hoarder'), await setUpAccount(target.url, 'hoard-sender')];
    // Twenty of the largest messages a frame holds: a history reply of about a megabyte, its budget.
    const bulky = 'x'.repeat(60_000);
    for (let i = 0; i < 20; i += 1) sender.client.send({ type: 'SEND_MSG', recipient: hoarder.name, content: bulky });
    // Requests are served in order: once this is answered, every message is stored.
    await sender.client.ask({ type: 'GET_PUBLIC_KEY', username: hoarder.name }, 'PUBLIC_KEY');
    await Promise.all([hoarder.client.close(), sender.client.close()]);
    return () => {
      const crowd = new Crowd(target.url);
      const logBefore = target.output().length;
      crowd.run(slowReaderCount, async () => {
        const client = await crowd.connect(attackerAddress);
        if (client === undefined) return crowd.wait(250);
        await client.ask({ type: 'RESUME_SESSION', sessionToken: hoarder.sessionToken }, 'SESSION_RESUMED');
        client.pause();
        for (let i = 0; i < fetchesEach; i += 1) client.send({ type: 'FETCH_MSGS', withUser: sender.name });
        crowd.count('readers');
        await crowd.wait(readerHoldMs);
        crowd.drop(client);
      });
      return {
        async stop() {
          await crowd.stop();
          const lines = target.output().slice(logBefore).split('\n');
          crowd.count('dropped as slow readers', lines.filter((line) => line.includes('slow reader:')).length);
          crowd.count('read slower', lines.filter((line) => line.includes('reading slower:')).length);
          return crowd.tally;
        },
      };
    };
  },
};

/** Nothing at all: what the victim's sign-in costs on a quiet relay, to read the others against. */
export const noAttack: Attack = {
  name: 'none',
  prepare: () => Promise.resolve(() => ({ stop: () => Promise.resolve(new Map()) })),
};

export const attacks: readonly Attack[] = [registerFlood, loginFlood, idleSockets, slowReaders, maximalGuild, spreadLoginFlood];
