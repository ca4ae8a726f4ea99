/** Starts the whole interface again from its start page, dropping all client state. */
export function reloadInterface(): void {
  window.location.reload();
}
