import { expect, test } from 'vitest';
import { hostCredentialBackend } from './hostCredentialBackend';

/** A page global as the desktop host makes it, whose handler answers each message with `reply`. */
function hostGlobal(reply: (message: object) => Promise<unknown>) {
  const posted: object[] = [];
  const postMessage = (message: object) => {
    posted.push(message);
    return reply(message);
  };
  return { posted, host: { webkit: { messageHandlers: { veltoCredentials: { postMessage } } } } };
}

test('in a plain browser there is no backend', () => {
  expect(hostCredentialBackend({})).toBeUndefined();
  expect(hostCredentialBackend({ webkit: { messageHandlers: {} } })).toBeUndefined();
});

test('asks the host with its three requests', async () => {
  const { posted, host } = hostGlobal((message) => Promise.resolve('op' in message && message.op === 'load' ? {} : undefined));
  const backend = hostCredentialBackend(host);
  await backend?.write('secretKey', 'k3y');
  await backend?.write('autoLoginPassword', null);
  expect(posted).toEqual([
    { op: 'set', name: 'secretKey', value: 'k3y' },
    { op: 'remove', name: 'autoLoginPassword' },
  ]);
  await expect(backend?.load()).resolves.toEqual({});
  expect(posted[2]).toEqual({ op: 'load' });
});

test.each([
  [{ secretKey: 'k3y', autoLoginPassword: 'pa55' }, { secretKey: 'k3y', autoLoginPassword: 'pa55' }],
  [{ autoLoginPassword: '' }, { autoLoginPassword: '' }],
  [{}, {}],
  // Anything else, which a host built to another contract could send, fails the load: the
  // interface then keeps its secrets in memory instead of reading a wrong one.
  [undefined, undefined],
  [null, undefined],
  ['k3y', undefined],
  [['k3y'], undefined],
  [{ secretKey: 42 }, undefined],
  [{ secretKey: null }, undefined],
  [{ secretKey: 'k3y', publicKey: 'pub' }, undefined],
])('a load answered with %j gives %j', async (reply, loaded) => {
  const backend = hostCredentialBackend(hostGlobal(() => Promise.resolve(reply)).host);
  const load = backend?.load();
  await (loaded === undefined ? expect(load).rejects.toThrow() : expect(load).resolves.toEqual(loaded));
});

test('a refusal or failure of the host rejects the call', async () => {
  const backend = hostCredentialBackend(hostGlobal(() => Promise.reject(new Error('the keyring is locked'))).host);
  await expect(backend?.load()).rejects.toThrow('the keyring is locked');
  await expect(backend?.write('secretKey', 'k3y')).rejects.toThrow('the keyring is locked');
});
