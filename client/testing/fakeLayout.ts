// The layout that happy-dom does not do, for view tests of the virtual list.
import { vi } from 'vitest';

/** The height of every scrolling box. */
export const VIEW_HEIGHT = 400;
/** The height of every row of a virtual list, unless told another. */
const ROW_HEIGHT = 40;

/**
 * happy-dom lays nothing out: give every scroller a 400 px viewport, every row `rowHeight` pixels,
 * and make scrolling move scrollTop, no further than the document's height allows, and report a
 * scroll event, as a browser would.
 */
export function fakeLayout(rowHeight = ROW_HEIGHT) {
  const isRow = (el: Element) => el.hasAttribute('data-index');
  const heightOf = (el: Element) => (isRow(el) ? rowHeight : VIEW_HEIGHT);
  vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockImplementation(function (this: HTMLElement) {
    return heightOf(this);
  });
  vi.spyOn(HTMLElement.prototype, 'offsetWidth', 'get').mockReturnValue(300);
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(function (this: Element) {
    return new DOMRect(0, 0, 300, heightOf(this));
  });
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(VIEW_HEIGHT);
  vi.spyOn(Element.prototype, 'scrollHeight', 'get').mockImplementation(function (this: Element) {
    const sizer = this.firstElementChild as HTMLElement | null;
    return Math.max(VIEW_HEIGHT, Number.parseFloat(sizer?.style.height ?? '') || 0);
  });
  const tops = new WeakMap<Element, number>();
  vi.spyOn(Element.prototype, 'scrollTop', 'get').mockImplementation(function (this: Element) {
    return tops.get(this) ?? 0;
  });
  return vi
    .spyOn(Element.prototype, 'scrollTo')
    .mockImplementation(function (this: Element, options?: ScrollToOptions | number) {
      if (typeof options !== 'object') return;
      tops.set(this, Math.min(options.top ?? 0, this.scrollHeight - VIEW_HEIGHT));
      queueMicrotask(() => this.dispatchEvent(new Event('scroll')));
    });
}
