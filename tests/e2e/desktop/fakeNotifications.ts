// The desktop's notification service for a host run: velto-fake-notifications on the host's own
// session bus, keeping what it is asked to show and to close, and acting as the user on request.
import { type ChildProcess, spawn } from 'node:child_process';

import { sleep, waitFor } from './wait.ts';

/** One Notify call, as the service reports it. */
export interface ShownNotification {
  id: number;
  app_name: string;
  app_icon: string;
  summary: string;
  body: string;
  hints: string[];
}

export interface ServiceOptions {
  /** Answers every call this late, like a busy desktop. */
  answerAfterMs?: number;
  /** Claims to read markup in bodies. */
  markup?: boolean;
}

export class FakeNotifications {
  readonly shown: ShownNotification[] = [];
  /** The ids the client asked to close, in order. */
  readonly closed: number[] = [];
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
        if (line === 'ready') {
          this.ready = true;
          continue;
        }
        const report = JSON.parse(line) as ShownNotification | { closed: number };
        if ('closed' in report) this.closed.push(report.closed);
        else this.shown.push(report);
      }
    });
  }

  /** Starts the service on the bus of `env` and waits until it owns the notification service's name. */
  static async start(
    executable: string,
    env: NodeJS.ProcessEnv,
    { answerAfterMs, markup }: ServiceOptions = {},
  ): Promise<FakeNotifications> {
    const args = [
      ...(answerAfterMs === undefined ? [] : ['--answer-after', String(answerAfterMs)]),
      ...(markup === true ? ['--markup'] : []),
    ];
    const service = new FakeNotifications(spawn(executable, args, { env, stdio: ['pipe', 'pipe', 'inherit'] }));
    await waitFor('the notification service on the bus', () => (service.ready ? true : undefined), 10_000);
    return service;
  }

  /** Waits for the `count`th notification to be shown and returns it. */
  async nth(count: number): Promise<ShownNotification> {
    return waitFor(`notification ${String(count)} at the service`, () => this.shown[count - 1]);
  }

  /** The user clicks the notification `id`. */
  click(id: number): void {
    this.service.stdin?.write(`click ${String(id)}\n`);
  }

  /** The user dismisses the notification `id`. */
  dismiss(id: number): void {
    this.service.stdin?.write(`dismiss ${String(id)}\n`);
  }

  async stop(): Promise<void> {
    this.service.kill('SIGTERM');
    await Promise.race([this.exited, sleep(3000)]);
    this.service.kill('SIGKILL');
    await this.exited;
  }
}
