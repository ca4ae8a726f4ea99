// The built interface bundle served over http://127.0.0.1:<free port>, for browser suites.
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve } from 'node:path';
import { build } from 'vite';

const HTML = 'text/html; charset=utf-8';
const CONTENT_TYPES: Record<string, string> = {
  '.html': HTML,
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.json': 'application/json',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.svg': 'image/svg+xml',
  '.wasm': 'application/wasm',
};

export interface ServedBundle {
  /** http://127.0.0.1:<port> */
  readonly origin: string;
  /** While true every request is cut off, as a dead network would. */
  networkDown: boolean;
  /** Stops serving and removes a bundle built for this run. */
  close(): Promise<void>;
}

/** Serves the bundle CMake built (VELTO_UI_DIR), or a fresh build of it for a run outside CMake. */
export async function serveBundle(): Promise<ServedBundle> {
  const given = process.env.VELTO_UI_DIR;
  const dir = given || (await buildBundle());
  // Like the desktop host: unknown paths get the start page.
  const server = createServer((request, response) => {
    if (served.networkDown) {
      request.socket.destroy();
      return;
    }
    const path = normalize(new URL(request.url ?? '/', 'http://host').pathname);
    const file = path === '/' || path.includes('..') ? '/index.html' : path;
    readFile(join(dir, file))
      .then(
        (body) => ({ body, type: CONTENT_TYPES[extname(file)] ?? 'application/octet-stream' }),
        async () => ({ body: await readFile(join(dir, 'index.html')), type: HTML }),
      )
      .then(({ body, type }) => {
        // no-store keeps Chromium's own HTTP cache out of the way: only an offline worker keeps copies.
        response.writeHead(200, { 'content-type': type, 'cache-control': 'no-store' });
        response.end(body);
      })
      .catch(() => response.destroy());
  });
  await new Promise<void>((listening) => server.listen(0, '127.0.0.1', listening));

  const served: ServedBundle = {
    origin: `http://127.0.0.1:${String((server.address() as AddressInfo).port)}`,
    networkDown: false,
    async close() {
      server.closeAllConnections();
      await new Promise((closed) => server.close(closed));
      if (!given) await rm(dir, { recursive: true, force: true });
    },
  };
  return served;
}

async function buildBundle(): Promise<string> {
  const outDir = await mkdtemp(join(tmpdir(), 'velto-ui-'));
  await build({
    configFile: resolve(import.meta.dirname, '../../../vite.config.ts'),
    logLevel: 'warn',
    build: { outDir, emptyOutDir: true },
  });
  return outDir;
}
