/** Shows a modal message and waits until the user dismisses it. */
export function showAlert(text: string): void {
  window.alert(text);
}

/** Asks for one line of text; null when the user cancels. */
export function askText(question: string): string | null {
  return window.prompt(question);
}
