import tailwindcss from '@tailwindcss/vite';
import react from '@vitejs/plugin-react';
import { resolve } from 'node:path';
import { defineConfig } from 'vite';

const fromRoot = (path: string) => resolve(import.meta.dirname, path);

/** Deployment settings compiled into the bundle; the loopback defaults suit a local build. */
export function compiledSettings(env: NodeJS.ProcessEnv): Record<string, string> {
  const setting = (value: string | undefined, fallback: string) => JSON.stringify(value || fallback);
  return {
    __VELTO_RELAY_ENDPOINT__: setting(env.VELTO_RELAY_ENDPOINT, 'ws://127.0.0.1:8787'),
    __VELTO_INVITE_LINK_BASE__: setting(env.VELTO_INVITE_LINK_BASE, 'https://velto.example'),
    __VELTO_APP_ID__: setting(env.VELTO_APP_ID, 'app.velto.Velto'),
  };
}

export default defineConfig({
  root: fromRoot('assets'),
  publicDir: fromRoot('assets/public'),
  plugins: [react(), tailwindcss()],
  define: compiledSettings(process.env),
  // The worker is a module, as the page's own script is.
  worker: { format: 'es' },
  build: {
    outDir: fromRoot('build/interface'),
    emptyOutDir: true,
    // The host embeds exactly what lands here: one script, one stylesheet, the public files, and
    // the key derivation's worker, which starts only for a sign-in.
    modulePreload: { polyfill: false },
    // Names what the start page loads statically (bench/startup sums it); the host leaves it out.
    manifest: true,
    // One chunk by design, with libsodium's WebAssembly inlined; it is served from memory.
    chunkSizeWarningLimit: 1536,
    rolldownOptions: {
      input: fromRoot('assets/index.html'),
      output: {
        codeSplitting: false,
        // The error screen's view trace is read from function names; keep them through minifying.
        minify: { compress: { keepNames: { function: true, class: true } }, mangle: { keepNames: true } },
      },
    },
  },
});
