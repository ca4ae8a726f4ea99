/** Shows a modal message and waits until the user dismisses it. */
export function showAlert(text: string): void {
  window.alert(text);
}

/** Asks for one line of text; null when the user cancels. */
export function askText(question: string): string | null {
  return window.prompt(question);
}

/** Asks a yes-or-no question; true when the user accepts. */
export function askConfirm(question: string): boolean {
  return window.confirm(question);
}
