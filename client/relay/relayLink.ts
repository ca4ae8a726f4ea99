import type { Clock } from '../platform/clock';
import { type RelaySocket, type RelayTransport, SOCKET_OPEN } from '../platform/socket';
import { FrameFeed } from './frameFeed';
import { type RelayMessageOf, type RelayMessageType, type RelayRequest, serialiseRequest } from './protocol';

const RECONNECT_DELAY_MS = 3000;

export interface LinkStatus {
  /** From the current socket's open until its close is reported. */
  readonly connected: boolean;
  /** The sockets opened so far: a view keyed by it is built afresh for every new socket. */
  readonly socketCount: number;
}

export interface RelayLinkOptions {
  readonly endpoint: string;
  readonly transport: RelayTransport;
  readonly clock: Clock;
}

/**
 * The interface's one door to the relay. It keeps one socket, with a new attempt 3 s after every
 * close, without limit and never more than one pending; it hands each frame, read once, to the
 * listeners of its type, and writes requests in their wire form.
 */
export class RelayLink {
  readonly #options: RelayLinkOptions;
  readonly #frames = new FrameFeed();
  readonly #watchers = new Set<() => void>();
  #status: LinkStatus = { connected: false, socketCount: 0 };
  #socket: RelaySocket | null = null;
  // Cancels the one pending reconnect; null when none is pending.
  #pendingReconnect: (() => void) | null = null;
  #stopListening: (() => void) | null = null;

  constructor(options: RelayLinkOptions) {
    this.#options = options;
  }

  get status(): LinkStatus {
    return this.#status;
  }

  /** Calls `watcher` after every change of the status; returns the call that stops it. */
  readonly subscribe = (watcher: () => void): (() => void) => {
    this.#watchers.add(watcher);
    return () => {
      this.#watchers.delete(watcher);
    };
  };

  /**
   * Writes `request` on the current socket if it is open. False when it is not, closing after an
   * error included: the request is dropped, not queued.
   */
  send(request: RelayRequest): boolean {
    const socket = this.#socket;
    if (socket?.readyState !== SOCKET_OPEN) return false;
    socket.send(serialiseRequest(request));
    return true;
  }

  /** The frames of every socket to come, as `FrameFeed.listen` hands them out. */
  listen<T extends RelayMessageType>(
    handled: readonly T[],
    deliver: (message: RelayMessageOf<T>) => void,
    failureLine: string,
  ): () => void {
    return this.#frames.listen(handled, deliver, failureLine);
  }

  connect(): void {
    const { endpoint, transport } = this.#options;
    console.log('Attempting to connect to:', endpoint);
    const socket = transport.open(endpoint);
    // The dropped socket has closed already; anything it still reports is stale.
    this.#stopListening?.();
    this.#stopListening = this.#listenTo(socket);
    this.#socket = socket;
    this.#publish({ connected: false, socketCount: this.#status.socketCount + 1 });
  }

  /** Ends reconnecting for good; the socket itself is left to close with the page. */
  discard(): void {
    this.#cancelPendingReconnect();
    this.#stopListening?.();
    this.#stopListening = null;
  }

  #listenTo(socket: RelaySocket): () => void {
    const onOpen = () => {
      this.#onOpen();
    };
    const onClose = () => {
      this.#onClose();
    };
    const onError = (event: Event) => {
      console.error('WebSocket Error:', event);
      // The close handling that follows schedules the next attempt.
      socket.close();
    };
    const onMessage = (event: MessageEvent) => {
      this.#frames.receive(event.data);
    };
    socket.addEventListener('open', onOpen);
    socket.addEventListener('close', onClose);
    socket.addEventListener('error', onError);
    socket.addEventListener('message', onMessage);
    return () => {
      socket.removeEventListener('open', onOpen);
      socket.removeEventListener('close', onClose);
      socket.removeEventListener('error', onError);
      socket.removeEventListener('message', onMessage);
    };
  }

  #onOpen(): void {
    console.log('✅ Connected to Relay');
    this.#cancelPendingReconnect();
    this.#publish({ ...this.#status, connected: true });
  }

  #onClose(): void {
    console.log('❌ Disconnected from Relay');
    if (this.#pendingReconnect === null) {
      console.log('🔄 Scheduling reconnect in 3s...');
      this.#pendingReconnect = this.#options.clock.schedule(() => {
        this.#pendingReconnect = null;
        this.connect();
      }, RECONNECT_DELAY_MS);
    }
    this.#publish({ ...this.#status, connected: false });
  }

  #cancelPendingReconnect(): void {
    this.#pendingReconnect?.();
    this.#pendingReconnect = null;
  }

  #publish(status: LinkStatus): void {
    this.#status = status;
    for (const watcher of [...this.#watchers]) watcher();
  }
}
