// Node runs a benchmark's TypeScript driver, named first, through Vite's module runner, which also
// resolves the interface modules and test fixtures it imports. The driver sees the arguments after it.
import { resolve } from 'node:path';
import process from 'node:process';
import { runnerImport } from 'vite';

const [driver] = process.argv.splice(2, 1);
if (driver === undefined) throw new Error('Name the driver to run');
await runnerImport(resolve(driver));
