// What the suites that drive the probe host share: one virtual display and one probe driver for the
// suite, and everything a test starts (hosts, their helper services, profiles) stopped after it,
// hosts first so that no host outlives the service it talks to.
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';

import { afterAll, afterEach, beforeAll } from 'vitest';

import { createProfile, HostProcess, type Profile } from './hostProcess.ts';
import { ProbeDriver } from './probeDriver.ts';
import { startVirtualDisplay, type VirtualDisplay, X11 } from './x11.ts';

const veltoExecutable = process.env.VELTO_EXE ?? '';
/** A tool built beside velto in the test build. */
export const builtTool = (name: string) => join(dirname(veltoExecutable), name);
const probeExecutable = builtTool('velto-host-probe');
const closeWindowTool = builtTool('velto-close-window');

interface Stoppable {
  stop(): Promise<unknown>;
}

export class ProbeHarness {
  #display: VirtualDisplay | undefined;
  #x11: X11 | undefined;
  #driver: ProbeDriver | undefined;
  readonly #hosts: HostProcess[] = [];
  readonly #services: Stoppable[] = [];
  readonly #profiles: Profile[] = [];

  private constructor() {}

  /** Installs the suite's hooks; call inside `describe`. `tools` are the built tools it needs besides the probe. */
  static install(tools: readonly string[] = []): ProbeHarness {
    const harness = new ProbeHarness();
    beforeAll(async () => {
      for (const built of [probeExecutable, closeWindowTool, ...tools]) {
        if (!existsSync(built)) throw new Error(`${built} is missing: set VELTO_EXE to velto of a test build`);
      }
      harness.#display = await startVirtualDisplay();
      harness.#x11 = new X11(harness.#display.name, closeWindowTool);
      harness.#driver = await ProbeDriver.listen();
    });
    afterEach(async () => {
      await Promise.all(harness.#hosts.splice(0).map((host) => host.stop()));
      await harness.stopServices();
      await Promise.all(harness.#profiles.splice(0).map((profile) => profile.remove()));
    });
    afterAll(async () => {
      await harness.#driver?.close();
      await harness.#display?.stop();
    });
    return harness;
  }

  get x11(): X11 {
    return ProbeHarness.#started(this.#x11);
  }

  get driver(): ProbeDriver {
    return ProbeHarness.#started(this.#driver);
  }

  async newProfile(): Promise<Profile> {
    const profile = await createProfile();
    this.#profiles.push(profile);
    return profile;
  }

  /** A service started for one test (a keyring, a notification service), stopped after the hosts. */
  track<T extends Stoppable>(service: T): T {
    this.#services.push(service);
    return service;
  }

  /** Stops the tracked services now, as a session ending would. */
  async stopServices(): Promise<void> {
    await Promise.all(this.#services.splice(0).map((service) => service.stop()));
  }

  /** Starts the probe host in `profile` and returns once its page has connected to the driver. */
  async launch(profile: Profile, beforeStart?: (env: NodeJS.ProcessEnv) => Promise<void>): Promise<HostProcess> {
    const pages = this.driver.connectedPages;
    const display = ProbeHarness.#started(this.#display);
    const host = await HostProcess.launch(probeExecutable, profile, display.name, beforeStart);
    this.#hosts.push(host);
    await this.driver.pageConnected(pages + 1);
    return host;
  }

  static #started<T>(value: T | undefined): T {
    if (value === undefined) throw new Error('the probe harness has not started: use it inside a test');
    return value;
  }
}
