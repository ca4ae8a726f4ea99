// libsodium ships its WebAssembly as Base64 inside its script. In the bundle the module becomes a
// file of its own, which the web view compiles while the bytes stream in (served as
// application/wasm), and the script that carries the library shrinks by a third of a megabyte.
import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';

/** Builds libsodium for libsodium-wrappers from that file; the bundle's only importer of the raw library. */
const FACTORY = fileURLToPath(new URL('../client/identity/crypto/sodiumFactory.ts', import.meta.url));
const LIBRARY = /\/libsodium-sumo\/dist\/modules-sumo-esm\/libsodium-sumo\.mjs$/;
// A string literal holding a WebAssembly module of version 1: "\0asm\x01\0\0\0" in Base64.
const MODULE_LITERAL = /"(AGFzbQEAAAA[A-Za-z0-9+/]*={0,2})"/g;

export function sodiumWasm(): Plugin {
  return {
    name: 'velto:sodium-wasm',
    apply: 'build',
    enforce: 'pre',
    resolveId(source, importer) {
      return source === 'libsodium-sumo' && importer !== FACTORY ? FACTORY : null;
    },
    transform(code, id) {
      if (!LIBRARY.test(id)) return null;
      const literals = [...code.matchAll(MODULE_LITERAL)];
      const [literal, base64] = literals.length === 1 && literals[0] ? literals[0] : [];
      if (literal === undefined || base64 === undefined) {
        this.error(`libsodium holds ${String(literals.length)} inlined WebAssembly modules; this build expects one`);
      }
      const reference = this.emitFile({
        type: 'asset',
        name: 'libsodium.wasm',
        source: Buffer.from(base64, 'base64'),
      });
      // The factory reads the literal only when it is not given instantiateWasm, which FACTORY always gives.
      const stripped = code.replace(literal, '""');
      return { code: `${stripped}\nexport const wasmUrl = import.meta.ROLLUP_FILE_URL_${reference};\n`, map: null };
    },
  };
}
