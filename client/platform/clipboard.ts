/**
 * Puts `text` on the system clipboard. False where the page has none (not a secure context) or the
 * platform refuses, for instance without a user gesture.
 */
export async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}
