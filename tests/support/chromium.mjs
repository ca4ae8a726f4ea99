// Debian's Chromium for browser tests and benchmarks, launched so that it makes no connections
// of its own: this machine's network is closed, and refused background requests slow it down.
export const chromiumLaunchOptions = {
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ],
};
