// The pixel size a PNG file declares in its header chunk.
import { open } from 'node:fs/promises';

const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

export async function pngSize(path: string): Promise<{ width: number; height: number }> {
  const file = await open(path);
  try {
    // The signature, then IHDR: its length, its type, then width and height as 32-bit big-endian.
    const { buffer, bytesRead } = await file.read(Buffer.alloc(24), 0, 24, 0);
    if (bytesRead < 24 || !buffer.subarray(0, 8).equals(signature) || buffer.toString('latin1', 12, 16) !== 'IHDR') {
      throw new Error(`${path} is not a PNG file`);
    }
    return { width: buffer.readUInt32BE(16), height: buffer.readUInt32BE(20) };
  } finally {
    await file.close();
  }
}
