// Behind HAProxy a node still tells clients apart: the PROXY header names each one's address, so one
// address's failed sign-ins hold back that address only, and the node's log shows who connected.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { password } from '../relay/testClient';
import { Cluster } from './clusterFixture';

let cluster: Cluster;

beforeAll(async () => {
  cluster = await Cluster.start(2);
});

afterAll(async () => {
  await cluster.stop();
});

test("a stranger's wrong passwords through the proxy do not hold back another address's sign-in", async () => {
  const ann = await cluster.signUp('annaddr', 0);
  const guess = { type: 'LOGIN', username: ann.name, password: 'wrong password' } as const;
  const stranger = await cluster.connectTo(0, '127.0.0.2');
  for (let attempt = 0; attempt < 10; attempt += 1) {
    expect((await stranger.ask(guess, 'ERROR')).message).toBe('Invalid username or password');
  }
  const right = { type: 'LOGIN', username: ann.name, password } as const;
  expect((await stranger.ask(right, 'ERROR')).message).toBe('Too many failed sign-ins; try again later');

  const neighbour = await cluster.connectTo(0, '127.0.0.3');
  await neighbour.ask(right, 'LOGIN_SUCCESS');
  const log = cluster.node(0).process.output();
  expect(log).toMatch(/ conn=\d+ open from 127\.0\.0\.2$/m);
  expect(log).toMatch(/ conn=\d+ open from 127\.0\.0\.3$/m);
});
