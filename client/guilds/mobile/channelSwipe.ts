/** A swipe released further right than this opens the row's channel. */
export const CHANNEL_SWIPE_OPEN_PX = 80;
/**
 * How far the pointer may wander before the gesture counts as a drag rather than a tap; the first
 * axis to pass it claims the gesture.
 */
export const CHANNEL_SWIPE_SLOP_PX = 8;

/** The row's offset from rest while the pointer is `dx` pixels right of where it went down. */
export function channelRowOffset(dx: number): number {
  return Math.max(0, dx / 2);
}

/** Whether a swipe released `dx` pixels right of where it began opens the channel. */
export function swipeOpensChannel(dx: number): boolean {
  return dx > CHANNEL_SWIPE_OPEN_PX;
}

/**
 * The axis a gesture that has moved (dx, dy) belongs to, or null while it is still a tap. A tie
 * goes to the vertical axis, so a diagonal flick scrolls the list instead of moving a row.
 */
export function swipeAxis(dx: number, dy: number): 'x' | 'y' | null {
  const across = Math.abs(dx);
  const along = Math.abs(dy);
  if (Math.max(across, along) < CHANNEL_SWIPE_SLOP_PX) return null;
  return across > along ? 'x' : 'y';
}
