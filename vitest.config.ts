import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';
import { compiledSettings } from './vite.config.ts';

export default defineConfig({
  plugins: [react()],
  define: compiledSettings(process.env),
  test: {
    projects: [
      {
        extends: true,
        test: {
          name: 'unit',
          include: ['client/**/*.test.{ts,tsx}'],
          // Files that render a view opt into happy-dom with a `@vitest-environment` comment.
          environment: 'node',
          restoreMocks: true,
          // Property tests run thousands of cases; beside the other suites on a busy machine they
          // outlast the 5 s default without anything being wrong.
          testTimeout: 30_000,
        },
      },
      {
        extends: true,
        test: {
          name: 'e2e',
          include: ['tests/e2e/**/*.e2e.test.ts'],
          environment: 'node',
          testTimeout: 120_000,
          hookTimeout: 180_000,
          // Browsers, windows and servers on fixed resources: one file at a time.
          fileParallelism: false,
        },
      },
    ],
  },
});
