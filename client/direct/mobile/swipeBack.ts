/** A drag released further right than this goes back. */
export const SWIPE_BACK_OFFSET_PX = 100;
/** A drag released moving right faster than this (pixels per second) goes back: a flick. */
export const SWIPE_BACK_VELOCITY_PX_PER_S = 500;

/**
 * Whether a sideways drag of the conversation, released `offsetX` pixels from where it began while
 * moving at `velocityX` pixels per second (both positive to the right), takes the user back. Only a
 * release that is right of its start and not moving left counts: a user who drags back to the left
 * has changed their mind.
 */
export function isSwipeBack(offsetX: number, velocityX: number): boolean {
  if (offsetX <= 0 || velocityX < 0) return false;
  return offsetX > SWIPE_BACK_OFFSET_PX || velocityX > SWIPE_BACK_VELOCITY_PX_PER_S;
}
