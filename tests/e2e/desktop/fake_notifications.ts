// The desktop's notification service for a host run: velto-fake-notifications on the host's own
// session bus, keeping what it is asked to show.
import { type ChildProcess, spawn } from 'node:child_process';

import { sleep, waitFor } from './wait.ts';

/** One Notify call, as the service reports it. */
export interface ShownNotification {
  app_name: string;
  app_icon: string;
  summary: string;
  body: string;
  hints: string[];
}

export class FakeNotifications {
  readonly shown: ShownNotification[] = [];
  private readonly exited: Promise<void>;
  private ready = false;

  private constructor(private readonly service: ChildProcess) {
    this.exited = new Promise((resolve) => service.once('exit', () => { resolve(); }));
    let partial = '';
    service.stdout?.setEncoding('utf8');
    service.stdout?.on('data', (chunk: string) => {
      const lines = (partial + chunk).split('\n');
      partial = lines.pop() ?? '';
      for (const line of lines) {
        if (line === 'ready') this.ready = true;
        else this.shown.push(JSON.parse(line) as ShownNotification);
      }
    });
  }

  /** Starts the service on the bus of `env` and waits until it owns the notification service's name. */
  static async start(executable: string, env: NodeJS.ProcessEnv): Promise<FakeNotifications> {
    const service = new FakeNotifications(spawn(executable, [], { env, stdio: ['ignore', 'pipe', 'inherit'] }));
    await waitFor('the notification service on the bus', () => (service.ready ? true : undefined), 10_000);
    return service;
  }

  async stop(): Promise<void> {
    this.service.kill('SIGTERM');
    await Promise.race([this.exited, sleep(3000)]);
    this.service.kill('SIGKILL');
    await this.exited;
  }
}
