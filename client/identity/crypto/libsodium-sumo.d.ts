// libsodium's raw factory, the library under libsodium-wrappers, as the bundle's build leaves it
// (vite-plugins/sodiumWasm.ts): its WebAssembly is a file of its own at `wasmUrl`.
declare module 'libsodium-sumo' {
  interface FactoryArguments {
    instantiateWasm(
      imports: WebAssembly.Imports,
      ready: (instance: WebAssembly.Instance, module: WebAssembly.Module) => void,
    ): object;
  }
  export default function instantiate(moduleArg: FactoryArguments): Promise<unknown>;
  export const wasmUrl: string;
}
