// The start page carries the waiting screen in its own markup, rendered from the WaitingScreen
// view when the bundle is built: the first frame needs no script, and React draws over it once it
// mounts, the same screen.
import { fileURLToPath } from 'node:url';
import { createElement } from 'react';
import { renderToStaticMarkup } from 'react-dom/server';
import { type Plugin, runnerImport } from 'vite';

const VIEW = fileURLToPath(new URL('../client/app/WaitingScreen.tsx', import.meta.url));
const EMPTY_ROOT = '<div id="root"></div>';

export function prerenderWaitingScreen(): Plugin {
  return {
    name: 'velto:prerender-waiting-screen',
    apply: 'build',
    async transformIndexHtml(html) {
      if (!html.includes(EMPTY_ROOT)) this.error(`The start page has no ${EMPTY_ROOT} to draw the waiting screen in`);
      const { module } = await runnerImport<typeof import('../client/app/WaitingScreen')>(VIEW, {
        configFile: false,
        logLevel: 'warn',
      });
      const markup = renderToStaticMarkup(createElement(module.WaitingScreen));
      return html.replace(EMPTY_ROOT, `<div id="root">${markup}</div>`);
    },
  };
}
