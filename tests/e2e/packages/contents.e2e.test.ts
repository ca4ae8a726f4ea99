// What the two Debian packages hold, checked from the packages themselves: each .deb unpacked into a
// throwaway root, its files where Debian and the desktop look for them and accepted by the tools
// made for them, its programs run from there.
import { execFile, execFileSync } from 'node:child_process';
import { access, constants, mkdtemp, readdir, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

import { afterAll, beforeAll, describe, expect, test } from 'vitest';

import { RelayProcess, scratchDirectory } from '../relay/relayProcess.ts';
import { freshKeys, password, TestClient } from '../relay/testClient.ts';
import { pngSize } from './png.ts';

const run = promisify(execFile);
const veltoDeb = process.env.VELTO_DEB ?? '';
const relayDeb = process.env.VELTO_RELAY_DEB ?? '';
const version = process.env.VELTO_VERSION ?? '';
const appId = process.env.VELTO_APP_ID ?? 'app.velto.Velto';

const roots: string[] = [];

/** The package's files under a new temporary directory, as dpkg would place them under /. */
async function unpack(deb: string): Promise<string> {
  const root = await mkdtemp(join(tmpdir(), 'velto-package-'));
  roots.push(root);
  await run('dpkg-deb', ['-x', deb, root]);
  return root;
}

/** One field of the package's control file, empty when it has none. */
function field(deb: string, name: string): string {
  return execFileSync('dpkg-deb', ['--field', deb, name], { encoding: 'utf8' }).trim();
}

afterAll(async () => {
  await Promise.all(roots.map((root) => rm(root, { recursive: true, force: true })));
});

describe.each([
  { deb: veltoDeb, name: 'velto', depends: 'libwebkit2gtk-4.1-0', recommends: 'fonts-noto-color-emoji' },
  { deb: relayDeb, name: 'velto-relay', depends: 'libsqlite3-0', recommends: '' },
])('the $name package’s control fields', ({ deb, name, depends, recommends }) => {
  test('name it, give the project version, and name the libraries its binary links', () => {
    expect(field(deb, 'Package')).toBe(name);
    expect(field(deb, 'Version')).toMatch(new RegExp(`^${version.replaceAll('.', '\\.')}-[0-9]+$`));
    // Computed from the binary by dpkg-shlibdeps, so each comes with a minimum version.
    expect(field(deb, 'Depends')).toMatch(new RegExp(`(^|, )${depends} \\(>= [^)]+\\)`));
    expect(field(deb, 'Recommends')).toBe(recommends);
  });
});

describe('the velto package', () => {
  let root: string;
  const share = (...path: string[]) => join(root, 'usr/share', ...path);

  beforeAll(async () => {
    root = await unpack(veltoDeb);
  });

  test('its program is executable and every library it links is found', async () => {
    const program = join(root, 'usr/bin/velto');
    await access(program, constants.X_OK);
    const { stdout } = await run('ldd', [program]);
    expect(stdout).toContain('libwebkit2gtk-4.1.so');
    expect(stdout).not.toContain('not found');
  });

  test('its menu entry and AppStream metadata are where the desktop looks and pass their validators', async () => {
    // Hints and warnings print too, with a zero exit: anything printed fails.
    const entry = await run('desktop-file-validate', [share('applications', `${appId}.desktop`)]);
    expect(entry.stdout + entry.stderr).toBe('');
    // The tree's check also finds the desktop entry the metadata launches.
    await run('appstreamcli', ['validate-tree', '--no-net', '--strict', root]);
  });

  test('it ships the screenshot its metadata names', async () => {
    const metainfo = await readFile(share('metainfo', `${appId}.metainfo.xml`), 'utf8');
    const [, url] = /<image type="source">(https:\/\/[^<]+)<\/image>/.exec(metainfo) ?? [];
    expect(url).toMatch(/\/screenshots\/login\.png$/);
    const size = await pngSize(share('velto/screenshots/login.png'));
    expect(size.width).toBeGreaterThan(0);
  });

  test('its icons fill the hicolor sizes, each as large as its folder says, and a scalable one', async () => {
    const folders = await readdir(share('icons/hicolor'));
    expect(folders.sort()).toEqual(['128x128', '16x16', '24x24', '256x256', '32x32', '48x48', '64x64', 'scalable']);
    for (const folder of folders.filter((name) => name !== 'scalable')) {
      const side = Number(folder.split('x')[0]);
      expect(await pngSize(share('icons/hicolor', folder, 'apps', `${appId}.png`)), folder).toEqual({
        width: side,
        height: side,
      });
    }
    expect(await readFile(share('icons/hicolor/scalable/apps', `${appId}.svg`), 'utf8')).toMatch(/^<svg /);
  });
});

describe('the velto-relay package', () => {
  let root: string;
  const relayProgram = () => join(root, 'usr/bin/velto-relay');

  beforeAll(async () => {
    root = await unpack(relayDeb);
  });

  test('its relay answers --help', async () => {
    const { stdout } = await run(relayProgram(), ['--help']);
    expect(stdout).toContain('--config');
  });

  test('its relay starts on the packaged configuration file, serves a sign-up and a sign-in, and says it is healthy', async () => {
    const config = join(root, 'etc/velto-relay/relay.toml');
    // The file keeps the database in the service's state directory; flags move it to a scratch one.
    const scratch = scratchDirectory();
    const relay = await RelayProcess.launch(
      ['--config', config, '--db', scratch.db, '--port', '0', '--metrics-port', '0'],
      relayProgram(),
    );
    try {
      const name = `packaged-${String(Date.now())}`;
      const keys = freshKeys();
      const newcomer = await TestClient.connect(relay.url);
      await newcomer.ask({ type: 'REGISTER', username: name, password, ...keys }, 'REGISTER_SUCCESS');
      await newcomer.close();
      const returning = await TestClient.connect(relay.url);
      const signedIn = await returning.ask({ type: 'LOGIN', username: name, password }, 'LOGIN_SUCCESS');
      expect(signedIn).toMatchObject({ username: name, ...keys });
      await returning.close();

      const health = await fetch(`${relay.metricsUrl}/health`);
      expect({ status: health.status, body: await health.text() }).toEqual({ status: 200, body: 'ok\n' });
    } finally {
      expect(await relay.stop(), relay.output()).toEqual({ code: 0, signal: null });
      scratch.remove();
    }
  });

  test('its configuration file is a conffile, which its service unit runs the packaged relay on', async () => {
    // dpkg keeps an administrator's edits of a conffile across upgrades.
    expect(execFileSync('dpkg-deb', ['--info', relayDeb, 'conffiles'], { encoding: 'utf8' })).toBe(
      '/etc/velto-relay/relay.toml\n',
    );
    const unit = await readFile(join(root, 'usr/lib/systemd/system/velto-relay.service'), 'utf8');
    const [, program, config] = /^ExecStart=(\S+) --config (\S+)$/m.exec(unit) ?? [];
    expect([program, config]).toEqual(['/usr/bin/velto-relay', '/etc/velto-relay/relay.toml']);
    for (const path of [program, config]) await access(join(root, path ?? ''));
  });
});
