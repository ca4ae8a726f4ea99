// In the built bundle libsodium-wrappers builds libsodium through this module (see
// vite-plugins/sodiumWasm.ts): the WebAssembly is a file of its own there, compiled while it streams in.
import instantiateLibsodium, { wasmUrl } from 'libsodium-sumo';

export default async function instantiateStreaming(moduleArg: object): Promise<unknown> {
  const compiled = await WebAssembly.compileStreaming(fetch(wasmUrl));
  return new Promise((resolve, reject) => {
    instantiateLibsodium({
      ...moduleArg,
      // The factory waits on this callback and would never hear of a failure: it ends the wait here.
      instantiateWasm(imports, ready) {
        WebAssembly.instantiate(compiled, imports)
          .then((instance) => {
            ready(instance, compiled);
          })
          .catch(reject);
        return {};
      },
    }).then(resolve, reject);
  });
}
