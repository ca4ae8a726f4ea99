// A private D-Bus session bus per host run, like dbus-run-session, but with its own output streams (so
// the host's standard error holds only the host's lines) and without service activation (so no
// accessibility daemons are started that would outlive the test).
import { spawn } from 'node:child_process';
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';

import { firstLine } from './wait.ts';

export interface SessionBus {
  address: string;
  stop: () => Promise<void>;
}

export async function startSessionBus(directory: string): Promise<SessionBus> {
  const config = join(directory, 'session-bus.conf');
  await writeFile(
    config,
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${directory}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`,
  );
  const daemon = spawn('dbus-daemon', [`--config-file=${config}`, '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const stopped = new Promise<void>((resolve) => daemon.once('exit', () => { resolve(); }));
  const address = await firstLine(daemon.stdout, 'dbus-daemon');
  return {
    address,
    stop: async () => {
      daemon.kill('SIGTERM');
      await stopped;
    },
  };
}
