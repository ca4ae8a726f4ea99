// The WebSocket protocol as the relay speaks it beyond one text frame per request: requests in
// fragments with control frames between them, pings answered, a client's close answered with its
// own code, and frames that arrive right behind the upgrade request.
import { type Socket, connect } from 'node:net';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { RelayFixture, type User } from './relayFixture';
import { within } from './within';

let fixture: RelayFixture;
let ann: User;

beforeAll(async () => {
  fixture = await RelayFixture.start();
  ann = await fixture.signUp('ann');
});

afterAll(async () => {
  await fixture.stop();
});

const publicKeyRequest = () => JSON.stringify({ type: 'GET_PUBLIC_KEY', username: ann.name });

test('a request in fragments with a ping between them is served, and the ping answered', async () => {
  const { socket } = ann.client;
  const pong = new Promise<Buffer>((resolve) => socket.once('pong', resolve));
  const request = publicKeyRequest();
  socket.send(request.slice(0, 10), { fin: false });
  socket.ping('are you there');
  socket.send(request.slice(10, 20), { fin: false });
  socket.send(request.slice(20), { fin: true });
  expect((await within(pong, 'the pong')).toString()).toBe('are you there');
  expect(await ann.client.next('PUBLIC_KEY')).toMatchObject({ username: ann.name });
});

test("a client's close is answered with its own code", async () => {
  const client = await fixture.connect();
  client.socket.close(4000, 'done here');
  expect((await within(client.closed, 'the close')).code).toBe(4000);
});

/** A text frame as a client sends it: masked. */
function clientFrame(text: string): Buffer {
  const payload = Buffer.from(text);
  const mask = Buffer.from([0x12, 0x34, 0x56, 0x78]);
  return Buffer.concat([
    Buffer.from([0x81, 0x80 | payload.length]),
    mask,
    payload.map((byte, i) => byte ^ (mask[i % 4] ?? 0)),
  ]);
}

/** Everything the socket receives until `done` holds for it. */
function readUntil(socket: Socket, done: (received: Buffer) => boolean): Promise<Buffer> {
  let received = Buffer.alloc(0);
  return new Promise((resolve, reject) => {
    socket.on('data', (data: Buffer) => {
      received = Buffer.concat([received, data]);
      if (done(received)) resolve(received);
    });
    socket.on('error', reject);
    socket.on('close', () => { reject(new Error(`closed after ${received.toString('latin1')}`)); });
  });
}

test('frames sent in the same write as the upgrade request are served', async () => {
  const { hostname, port, host } = new URL(fixture.relay.url);
  const socket = connect(Number(port), hostname);
  try {
    const upgrade = [
      'GET / HTTP/1.1', `Host: ${host}`, 'Upgrade: websocket', 'Connection: Upgrade',
      'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==', 'Sec-WebSocket-Version: 13', '', '',
    ].join('\r\n');
    socket.write(Buffer.concat([Buffer.from(upgrade), clientFrame(publicKeyRequest()), clientFrame(publicKeyRequest())]));
    const headerEnd = (bytes: Buffer) => bytes.indexOf('\r\n\r\n') + 4;
    // Two short server frames: a first byte, a length byte under 126, the payload.
    const frames = (bytes: Buffer) => {
      const texts: string[] = [];
      for (let at = headerEnd(bytes); at + 2 <= bytes.length && (bytes[at + 1] ?? 0) < 126;) {
        const end = at + 2 + (bytes[at + 1] ?? 0);
        if (end > bytes.length) break;
        texts.push(bytes.subarray(at + 2, end).toString());
        at = end;
      }
      return texts;
    };
    const received = await within(readUntil(socket, (bytes) => headerEnd(bytes) > 3 && frames(bytes).length === 2), 'two replies');
    expect(received.toString('latin1')).toMatch(/^HTTP\/1\.1 101 /);
    for (const text of frames(received)) expect(JSON.parse(text)).toEqual({ type: 'ERROR', message: 'Not signed in' });
  } finally {
    socket.destroy();
  }
});
