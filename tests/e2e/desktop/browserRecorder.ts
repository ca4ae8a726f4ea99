// The desktop's web browser for a host run: a script registered in the profile as the default
// handler of http and https addresses, which only writes down each address it is given.
import { chmod, mkdir, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';

import type { Profile } from './hostProcess.ts';
import { waitFor } from './wait.ts';

const entryName = 'velto-test-browser.desktop';

export class BrowserRecorder {
  private constructor(private readonly log: string) {}

  /** Registers the recorder in `profile`, before the host starts. */
  static async install(profile: Profile): Promise<BrowserRecorder> {
    const log = join(profile.root, 'opened-in-browser.txt');
    const script = join(profile.root, 'test-browser');
    await writeFile(script, `#!/bin/sh\nprintf '%s\\n' "$@" >> '${log}'\n`);
    await chmod(script, 0o755);
    const applications = join(profile.dataHome, 'applications');
    await mkdir(applications, { recursive: true });
    await writeFile(
      join(applications, entryName),
      [
        '[Desktop Entry]',
        'Type=Application',
        'Name=Test browser',
        `Exec=${script} %u`,
        'MimeType=x-scheme-handler/http;x-scheme-handler/https;',
        '',
      ].join('\n'),
    );
    await writeFile(
      join(profile.configHome, 'mimeapps.list'),
      ['[Default Applications]', `x-scheme-handler/http=${entryName}`, `x-scheme-handler/https=${entryName}`, ''].join(
        '\n',
      ),
    );
    return new BrowserRecorder(log);
  }

  /** The addresses the browser was asked to show, in order. */
  async opened(): Promise<string[]> {
    try {
      return (await readFile(this.log, 'utf8')).split('\n').filter((line) => line !== '');
    } catch {
      return [];
    }
  }

  /** Waits until the browser was asked to show `count` addresses, and returns them. */
  openedAtLeast(count: number): Promise<string[]> {
    return waitFor(`${String(count)} address(es) in the browser`, async () => {
      const opened = await this.opened();
      return opened.length >= count ? opened : undefined;
    });
  }
}
