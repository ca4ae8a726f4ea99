/** Shows a modal message and waits until the user dismisses it. */
export function showAlert(text: string): void {
  window.alert(text);
}
