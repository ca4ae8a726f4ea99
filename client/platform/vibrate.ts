/** Buzzes the device for `durationMs` where it has the hardware; elsewhere nothing happens. */
export function vibrate(durationMs: number): void {
  // The DOM types promise the method, but WebKitGTK and desktop Safari leave it out.
  if ('vibrate' in navigator) navigator.vibrate(durationMs);
}
