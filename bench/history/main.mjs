// Node runs the benchmark's TypeScript through Vite's module runner, which also resolves the
// interface modules and test fixtures it imports.
import { runnerImport } from 'vite';

await runnerImport(new URL('driver.ts', import.meta.url).pathname);
