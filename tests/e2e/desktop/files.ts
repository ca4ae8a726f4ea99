import { readdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';

/** Files under `root` holding any of `texts`, as UTF-8 or as UTF-16 (web storage's encoding). */
export async function filesContaining(root: string, texts: string[]): Promise<string[]> {
  const patterns = texts.flatMap((text) => [Buffer.from(text, 'utf8'), Buffer.from(text, 'utf16le')]);
  const found: string[] = [];
  for (const entry of await readdir(root, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile()) continue;
    const path = join(entry.parentPath, entry.name);
    const content = await readFile(path);
    if (patterns.some((pattern) => content.includes(pattern))) found.push(path);
  }
  return found;
}
