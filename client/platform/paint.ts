/** Resolves once the page has drawn its next frame: a long task started then keeps what was drawn on screen. */
export function afterNextPaint(): Promise<void> {
  return new Promise((resolve) => {
    if (typeof requestAnimationFrame !== 'function') {
      resolve();
      return;
    }
    // The frame callback runs before that frame is drawn; a task queued from it runs after.
    requestAnimationFrame(() => {
      setTimeout(resolve, 0);
    });
  });
}
