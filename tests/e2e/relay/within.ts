/** How long a relay suite waits for something the relay should do promptly. */
export const waitTimeoutMs = 20_000;

/** `promise`, or a failure naming `what` once the wait is over. */
export async function within<T>(promise: Promise<T>, what: string): Promise<T> {
  let timer: NodeJS.Timeout | undefined;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(() => { reject(new Error(`timed out: ${what}`)); }, waitTimeoutMs);
  });
  try {
    return await Promise.race([promise, timeout]);
  } finally {
    clearTimeout(timer);
  }
}
