import type { Clock } from '../platform/clock';
import type { RelaySocket } from '../platform/socket';

const RECONNECT_DELAY_MS = 3000;

export interface ConnectionState {
  readonly socket: RelaySocket | null;
  readonly connected: boolean;
}

export interface RelayConnectionOptions {
  readonly endpoint: string;
  readonly openSocket: (endpoint: string) => RelaySocket;
  readonly clock: Clock;
  /** Told the new state after every change of the current socket or of the connected flag. */
  readonly onChange: (state: ConnectionState) => void;
}

/**
 * Keeps one relay socket: a new attempt 3 s after every close, without limit, and never
 * more than one attempt pending.
 */
export class RelayConnection {
  readonly #options: RelayConnectionOptions;
  #socket: RelaySocket | null = null;
  #connected = false;
  // Cancels the one pending reconnect; null when none is pending.
  #pendingReconnect: (() => void) | null = null;
  #stopListening: (() => void) | null = null;

  constructor(options: RelayConnectionOptions) {
    this.#options = options;
  }

  connect(): void {
    const { endpoint, openSocket } = this.#options;
    console.log('Attempting to connect to:', endpoint);
    const socket = openSocket(endpoint);
    // The dropped socket has closed already; anything it still reports is stale.
    this.#stopListening?.();
    this.#stopListening = this.#listenTo(socket);
    this.#socket = socket;
    this.#publish();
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
    socket.addEventListener('open', onOpen);
    socket.addEventListener('close', onClose);
    socket.addEventListener('error', onError);
    return () => {
      socket.removeEventListener('open', onOpen);
      socket.removeEventListener('close', onClose);
      socket.removeEventListener('error', onError);
    };
  }

  #onOpen(): void {
    console.log('✅ Connected to Relay');
    this.#connected = true;
    this.#cancelPendingReconnect();
    this.#publish();
  }

  #onClose(): void {
    console.log('❌ Disconnected from Relay');
    this.#connected = false;
    if (this.#pendingReconnect === null) {
      console.log('🔄 Scheduling reconnect in 3s...');
      this.#pendingReconnect = this.#options.clock.schedule(() => {
        this.#pendingReconnect = null;
        this.connect();
      }, RECONNECT_DELAY_MS);
    }
    this.#publish();
  }

  #cancelPendingReconnect(): void {
    this.#pendingReconnect?.();
    this.#pendingReconnect = null;
  }

  #publish(): void {
    this.#options.onChange({ socket: this.#socket, connected: this.#connected });
  }
}
