/** One-shot timers, injectable so timing rules are tested without waiting. */
export interface Clock {
  /** Runs `run` once after `delayMs`; the returned call cancels it if it has not run yet. */
  schedule(run: () => void, delayMs: number): () => void;
}

export const systemClock: Clock = {
  schedule(run, delayMs) {
    const timer = setTimeout(run, delayMs);
    return () => {
      clearTimeout(timer);
    };
  },
};
