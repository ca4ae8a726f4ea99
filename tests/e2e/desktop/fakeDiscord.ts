// A stand-in for a local Discord client: listens on its IPC socket, answers the handshake the way the
// real one does, and records every frame it receives.
import { createServer, type Server, type Socket } from 'node:net';

export interface IpcFrame {
  opcode: number;
  payload: unknown;
}

const headerBytes = 8;

function encodeFrame(opcode: number, payload: unknown): Buffer {
  const body = Buffer.from(JSON.stringify(payload), 'utf8');
  const header = Buffer.alloc(headerBytes);
  header.writeUInt32LE(opcode, 0);
  header.writeUInt32LE(body.length, 4);
  return Buffer.concat([header, body]);
}

export class FakeDiscord {
  readonly frames: IpcFrame[] = [];
  clientClosed = false;
  private readonly clients = new Set<Socket>();

  private constructor(private readonly server: Server) {
    server.on('connection', (socket) => {
      this.clients.add(socket);
      this.receive(socket);
    });
  }

  static async listen(socketPath: string): Promise<FakeDiscord> {
    const server = createServer();
    await new Promise<void>((resolve, reject) => {
      server.once('error', reject);
      server.listen(socketPath, resolve);
    });
    return new FakeDiscord(server);
  }

  async close(): Promise<void> {
    for (const socket of this.clients) socket.destroy();
    await new Promise<void>((resolve) => this.server.close(() => { resolve(); }));
  }

  private receive(socket: Socket): void {
    let pending = Buffer.alloc(0);
    socket.on('data', (chunk: Buffer) => {
      pending = Buffer.concat([pending, chunk]);
      while (pending.length >= headerBytes) {
        const length = pending.readUInt32LE(4);
        if (pending.length < headerBytes + length) break;
        const opcode = pending.readUInt32LE(0);
        const body = pending.subarray(headerBytes, headerBytes + length).toString('utf8');
        pending = pending.subarray(headerBytes + length);
        this.frames.push({ opcode, payload: JSON.parse(body) as unknown });
        if (opcode === 0) socket.write(encodeFrame(1, { cmd: 'DISPATCH', evt: 'READY', data: { v: 1 } }));
      }
    });
    socket.on('close', () => { this.clientClosed = true; });
  }
}
