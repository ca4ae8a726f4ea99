// The benchmark's instrumentation inside the page, injected before any of the interface's scripts.
// It times a "HISTORY" frame from its message event until the frame that shows the history's last
// row has been drawn. Nothing of it is in the interface.

export interface HistoryProbe {
  /** How many "HISTORY" frames the page's relay sockets have delivered so far. */
  readonly historyFrames: number;
  /**
   * Times the next "HISTORY" frame: from its message event until the row with exactly `lastText`
   * lies wholly inside every box that clips it, and the frame drawn after that has finished.
   */
  arm(lastText: string): void;
  /** The armed timing in milliseconds, once it is known; rejects after `timeoutMs` without it. */
  result(timeoutMs: number): Promise<number>;
}

declare global {
  interface Window {
    veltoHistoryProbe?: HistoryProbe;
  }
}

/**
 * Runs in the page as an init script, so it must stand alone: Playwright sends its source text.
 * The interface creates its socket with whatever `WebSocket` holds when it connects; Playwright's
 * socket routing replaces `WebSocket` too, before or after this, so the property is trapped and
 * every class put there is wrapped. The wrapper listens first, ahead of the interface, and does
 * no more than compare a prefix before the interface's own handler runs.
 */
export function installHistoryProbe(): void {
  // How the relay and the benchmark both write a history: "type" first.
  const historyPrefix = '{"type":"HISTORY"';
  let historyFrames = 0;
  let armedText: string | null = null;
  // The last row of the latest armed timing, for saying why it failed.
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

  const wholeInside = (inner: DOMRect, outer: { top: number; bottom: number; left: number; right: number }) =>
    inner.top >= outer.top - 0.5 &&
    inner.bottom <= outer.bottom + 0.5 &&
    inner.left >= outer.left - 0.5 &&
    inner.right <= outer.right + 0.5;

  // Shown: laid out with a size, and not clipped by the window or any box that hides overflow.
  const shown = (node: Text): boolean => {
    const range = document.createRange();
    range.selectNodeContents(node);
    const rect = range.getBoundingClientRect();
    if (rect.height === 0 || rect.width === 0) return false;
    if (!wholeInside(rect, { top: 0, left: 0, bottom: window.innerHeight, right: window.innerWidth })) return false;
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
      if (!wholeInside(rect, clip)) return false;
    }
    return true;
  };

  const timeUntilShown = (lastText: string, start: number) => {
    let done = false;
    const check = () => {
      if (done) return;
      const node = textNodeWith(lastText);
      if (node === null || !shown(node)) return;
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
    if (typeof event.data !== 'string' || !event.data.startsWith(historyPrefix)) return;
    historyFrames++;
    if (armedText === null) return;
    const lastText = armedText;
    armedText = null;
    timeUntilShown(lastText, event.timeStamp);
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

  window.veltoHistoryProbe = {
    get historyFrames() {
      return historyFrames;
    },
    arm(lastText) {
      armedText = lastText;
      awaitedText = lastText;
      timing = new Promise((resolve) => {
        settle = resolve;
      });
    },
    result(timeoutMs) {
      const armed = timing;
      if (armed === null) return Promise.reject(new Error('The probe was not armed'));
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => {
          const where = textNodeWith(awaitedText) === null ? 'not in the document' : 'in the document, out of view';
          reject(new Error(`The history's last row did not show within ${String(timeoutMs)} ms: ${where}`));
        }, timeoutMs);
        void armed.then((ms) => {
          clearTimeout(timer);
          resolve(ms);
        });
      });
    },
  };
}
