import type { RelaySocket, SocketEventType, SocketListener } from '../platform/socket';

/** A socket the test drives: it reports only the events the test emits. */
export class FakeSocket implements RelaySocket {
  readonly sent: string[] = [];
  closeCalls = 0;
  // CONNECTING, OPEN, CLOSING and CLOSED are 0 to 3.
  readyState = 0;
  readonly #listeners = new Map<SocketEventType, Set<(event: Event) => void>>();

  send(frame: string): void {
    this.sent.push(frame);
  }

  close(): void {
    this.closeCalls += 1;
    if (this.readyState < 2) this.readyState = 2;
  }

  addEventListener<K extends SocketEventType>(type: K, listener: SocketListener<K>): void {
    const listeners = this.#listeners.get(type) ?? new Set();
    // Each type only ever receives its own kind of event (see emit and receive).
    listeners.add(listener as (event: Event) => void);
    this.#listeners.set(type, listeners);
  }

  removeEventListener<K extends SocketEventType>(type: K, listener: SocketListener<K>): void {
    this.#listeners.get(type)?.delete(listener as (event: Event) => void);
  }

  listenerCount(type: SocketEventType): number {
    return this.#listeners.get(type)?.size ?? 0;
  }

  emit(type: 'open' | 'close' | 'error'): void {
    if (type === 'open') this.readyState = 1;
    if (type === 'close') this.readyState = 3;
    this.#dispatch(type, new Event(type));
  }

  receive(data: unknown): void {
    this.#dispatch('message', new MessageEvent('message', { data }));
  }

  #dispatch(type: SocketEventType, event: Event): void {
    for (const listener of [...(this.#listeners.get(type) ?? [])]) listener(event);
  }
}
