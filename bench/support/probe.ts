// The benchmarks' instrumentation inside the page, injected before any of the interface's scripts.
// It counts the relay frames the page receives, by type, and times one frame from its message
// event until the frame that shows a given text has been drawn. Nothing of it is in the interface.

/** How much of the awaited text must be in view: all of it, or any part. */
export type Sighting = 'whole' | 'partly';

export interface FrameProbe {
  /** How many frames of `type` the page's relay sockets have delivered so far. */
  framesOf(type: string): number;
  /**
   * Times the next frame of `type`: from its message event until a text node reading exactly
   * `text` lies in view (`sighting`) inside every box that clips it, and the frame drawn after
   * that has finished.
   */
  arm(type: string, text: string, sighting: Sighting): void;
  /** The armed timing in milliseconds, once it is known; rejects after `timeoutMs` without it. */
  result(timeoutMs: number): Promise<number>;
}

declare global {
  interface Window {
    veltoFrameProbe?: FrameProbe;
  }
}

/**
 * Runs in the page as an init script, so it must stand alone: Playwright sends its source text.
 * The interface creates its socket with whatever `WebSocket` holds when it connects; Playwright's
 * socket routing replaces `WebSocket` too, before or after this, so the property is trapped and
 * every class put there is wrapped. The wrapper listens first, ahead of the interface, and does
 * no more than match a short prefix before the interface's own handler runs.
 */
export function installFrameProbe(): void {
  // The relay and the benchmarks both write "type" first.
  const typePrefix = /^\{"type":"([A-Z0-9_]+)"/;
  const counts = new Map<string, number>();
  let armed: { type: string; text: string; sighting: Sighting } | null = null;
  // The text of the latest armed timing, for saying why it failed.
  let awaitedText = '';
  let timing: Promise<number> | null = null;
  let settle: ((ms: number) => void) | null = null;

  const textNodeWith = (text: string): Text | null => {
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
      if (node.nodeValue === text) return node as Text;
    }
    return null;
  };

  interface Box {
    top: number;
    bottom: number;
    left: number;
    right: number;
  }
  const inside = (inner: DOMRect, outer: Box, sighting: Sighting) =>
    sighting === 'whole'
      ? inner.top >= outer.top - 0.5 &&
        inner.bottom <= outer.bottom + 0.5 &&
        inner.left >= outer.left - 0.5 &&
        inner.right <= outer.right + 0.5
      : inner.top < outer.bottom && inner.bottom > outer.top && inner.left < outer.right && inner.right > outer.left;

  // Shown: laid out with a size, and not clipped away by the window or any box hiding overflow.
  const shown = (node: Text, sighting: Sighting): boolean => {
    const range = document.createRange();
    range.selectNodeContents(node);
    const rect = range.getBoundingClientRect();
    if (rect.height === 0 || rect.width === 0) return false;
    const viewport = { top: 0, left: 0, bottom: window.innerHeight, right: window.innerWidth };
    if (!inside(rect, viewport, sighting)) return false;
    for (let box = node.parentElement; box !== null; box = box.parentElement) {
      const { overflowX, overflowY } = getComputedStyle(box);
      if (overflowX === 'visible' && overflowY === 'visible') continue;
      const outer = box.getBoundingClientRect();
      const clip = {
        top: outer.top + box.clientTop,
        left: outer.left + box.clientLeft,
        bottom: outer.top + box.clientTop + box.clientHeight,
        right: outer.left + box.clientLeft + box.clientWidth,
      };
      if (!inside(rect, clip, sighting)) return false;
    }
    return true;
  };

  const timeUntilShown = (text: string, sighting: Sighting, start: number) => {
    let done = false;
    const check = () => {
      if (done) return;
      const node = textNodeWith(text);
      if (node === null || !shown(node, sighting)) return;
      done = true;
      observer.disconnect();
      document.removeEventListener('scroll', check, { capture: true });
      // The frame after this change runs its animation callbacks, then lays out and paints; a
      // task posted from those callbacks runs once that frame is done.
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => {
          settle?.(performance.now() - start);
        };
        channel.port2.postMessage(null);
      });
    };
    const observer = new MutationObserver(check);
    observer.observe(document.body, { childList: true, subtree: true, attributes: true, characterData: true });
    // A scroll can bring rows already in the document into view without changing the document.
    document.addEventListener('scroll', check, { capture: true, passive: true });
  };

  const onMessage = (event: MessageEvent) => {
    if (typeof event.data !== 'string') return;
    const type = typePrefix.exec(event.data.slice(0, 40))?.[1];
    if (type === undefined) return;
    counts.set(type, (counts.get(type) ?? 0) + 1);
    if (armed === null || armed.type !== type) return;
    const { text, sighting } = armed;
    armed = null;
    timeUntilShown(text, sighting, event.timeStamp);
  };

  const listening = (Base: typeof WebSocket): typeof WebSocket =>
    class extends Base {
      constructor(url: string | URL, protocols?: string | string[]) {
        super(url, protocols);
        this.addEventListener('message', onMessage);
      }
    };

  let wrapped = listening(window.WebSocket);
  Object.defineProperty(window, 'WebSocket', {
    configurable: true,
    get: () => wrapped,
    set: (value: typeof WebSocket) => {
      wrapped = listening(value);
    },
  });

  window.veltoFrameProbe = {
    framesOf(type) {
      return counts.get(type) ?? 0;
    },
    arm(type, text, sighting) {
      armed = { type, text, sighting };
      awaitedText = text;
      timing = new Promise((resolve) => {
        settle = resolve;
      });
    },
    result(timeoutMs) {
      const armedTiming = timing;
      if (armedTiming === null) return Promise.reject(new Error('The probe was not armed'));
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => {
          const where = textNodeWith(awaitedText) === null ? 'not in the document' : 'in the document, out of view';
          reject(new Error(`"${awaitedText}" did not show within ${String(timeoutMs)} ms: ${where}`));
        }, timeoutMs);
        void armedTiming.then((ms) => {
          clearTimeout(timer);
          resolve(ms);
        });
      });
    },
  };
}
