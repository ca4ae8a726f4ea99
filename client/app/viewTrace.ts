// A component stack line names one view: "    at Panel (url:1:2)" in Chromium,
// "Panel@url:1:2" in WebKit and Firefox.
const FRAME_NAME = /^\s*(?:at\s+)?([^\s@(]+)/;
// Views are PascalCase; host elements (div, main) are not views.
const VIEW_NAME = /^[A-Z][\w$]*$/;

/** The views from the failing one out to the root, one per line. */
export function viewTrace(componentStack: string | null | undefined): string {
  return (componentStack ?? '')
    .split('\n')
    .map((line) => FRAME_NAME.exec(line)?.[1] ?? '')
    .filter((name) => VIEW_NAME.test(name))
    .join('\n');
}

/** A failure's kind and message, as the error screen shows it. */
export function describeFailure(failure: unknown): string {
  return failure instanceof Error ? `${failure.name}: ${failure.message}` : String(failure);
}
