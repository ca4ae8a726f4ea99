import js from '@eslint/js';
import { defineConfig } from 'eslint/config';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

// The interface's imports run only downwards:
//   app → shell → identity, direct, guilds (the domains) → relay, ui → platform
// Each folder of client/ lists the folders it may not import. Besides: a domain never imports
// another domain's views (PascalCase modules), though it may use its state; only client/main.tsx
// imports app/; only tests import testing/; the frame feed is the relay link's own.
const domains = ['identity', 'direct', 'guilds'];
/** @type {Readonly<Record<string, readonly string[]>>} */
const forbiddenFolders = {
  app: [],
  shell: ['app'],
  // Keys and sign-in sit below the conversations and guilds that use them.
  identity: ['app', 'shell', 'direct', 'guilds'],
  direct: ['app', 'shell'],
  guilds: ['app', 'shell'],
  relay: ['app', 'shell', ...domains, 'ui'],
  ui: ['app', 'shell', ...domains, 'relay'],
  platform: ['app', 'shell', ...domains, 'relay', 'ui'],
  testing: ['app'],
};

const tests = ['client/**/*.test.{ts,tsx}'];
const testingOnlyInTests = { regex: '(^|/)testing/', message: 'client/testing serves the tests only.' };

/** A relative import that climbs out of the importing folder into client/`folder`. */
const into = (/** @type {string} */ folder, rest = '(/|$)') => `^(\\.\\./)+${folder}${rest}`;

/**
 * @param {string} folder
 * @param {readonly string[]} forbidden
 * @returns {import('eslint').Linter.Config[]}
 */
function boundaries(folder, forbidden) {
  const patterns = forbidden.map((other) => ({
    regex: into(other),
    message: `client/${folder} may not import client/${other}: imports run app → shell → domains → relay, ui → platform.`,
  }));
  if (domains.includes(folder)) {
    const others = domains.filter((other) => other !== folder && !forbidden.includes(other));
    patterns.push(
      ...others.map((other) => ({
        regex: into(other, '/(.+/)?[A-Z][^/]*$'),
        caseSensitive: true,
        message: `client/${folder} may use client/${other}'s state, never its views.`,
      })),
    );
  }
  if (folder !== 'relay') {
    patterns.push({ regex: into('relay', '/frameFeed$'), message: 'Frames are heard through RelayLink.listen.' });
  }
  const files = [`client/${folder}/**/*.{ts,tsx}`];
  // A later config's options replace an earlier one's, so the files outside the tests get both lists.
  return [
    { files, rules: { 'no-restricted-imports': ['error', { patterns }] } },
    {
      files,
      ignores: tests,
      rules: { 'no-restricted-imports': ['error', { patterns: [...patterns, testingOnlyInTests] }] },
    },
  ];
}

export default defineConfig(
  { ignores: ['build/', 'node_modules/'] },
  js.configs.recommended,
  tseslint.configs.strictTypeChecked,
  {
    languageOptions: {
      parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname },
    },
  },
  {
    files: ['client/**/*.{ts,tsx}'],
    extends: [reactHooks.configs.flat['recommended-latest']],
  },
  { files: ['client/*.{ts,tsx}'], rules: { 'no-restricted-imports': ['error', { patterns: [testingOnlyInTests] }] } },
  Object.entries(forbiddenFolders).flatMap(([folder, forbidden]) => boundaries(folder, forbidden)),
  {
    // Benchmark drivers run by Node as they are; they ship nowhere and carry no types.
    files: ['bench/relay/**/*.mjs'],
    extends: [tseslint.configs.disableTypeChecked],
    languageOptions: { globals: globals.node },
  },
  {
    // Plain scripts served as they are (the offline worker): no type information.
    files: ['assets/**/*.js'],
    extends: [tseslint.configs.disableTypeChecked],
    languageOptions: { sourceType: 'script', globals: globals.serviceworker },
  },
);
