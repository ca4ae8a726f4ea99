import tailwindcss from '@tailwindcss/vite';
import react from '@vitejs/plugin-react';
import { resolve } from 'node:path';
import { defineConfig } from 'vite';
import { prerenderWaitingScreen } from './vite-plugins/prerenderWaitingScreen.ts';
import { sodiumWasm } from './vite-plugins/sodiumWasm.ts';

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
  plugins: [react(), tailwindcss(), sodiumWasm(), prerenderWaitingScreen()],
  define: compiledSettings(process.env),
  // The worker is a module, as the page's own script is, and shares the page's libsodium files.
  worker: { format: 'es', plugins: () => [sodiumWasm()] },
  build: {
    outDir: fromRoot('build/interface'),
    emptyOutDir: true,
    // The host embeds exactly what lands here. The start page draws the waiting screen from its own
    // markup (see prerenderWaitingScreen) and loads one script and one stylesheet;
    // libsodium (script and WebAssembly), the signed-in views and the key derivation's worker are
    // files of their own, loaded once the first frame is drawn or a sign-in needs them.
    modulePreload: { polyfill: false },
    // Names what the start page loads statically (bench/startup sums it); the host leaves it out.
    manifest: true,
    rolldownOptions: {
      input: fromRoot('assets/index.html'),
      output: {
        // The error screen's view trace is read from function names; keep them through minifying.
        minify: { compress: { keepNames: { function: true, class: true } }, mangle: { keepNames: true } },
      },
    },
  },
});
