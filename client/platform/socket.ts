interface SocketEvents {
  open: Event;
  close: Event;
  error: Event;
  message: MessageEvent;
}

export type SocketEventType = keyof SocketEvents;
export type SocketListener<K extends SocketEventType> = (event: SocketEvents[K]) => void;

/** `readyState` of a socket whose connection is open (WebSocket.OPEN). */
export const SOCKET_OPEN = 1;

/** The part of a WebSocket the relay link uses. */
export interface RelaySocket {
  readonly readyState: number;
  send(frame: string): void;
  close(): void;
  addEventListener<K extends SocketEventType>(type: K, listener: SocketListener<K>): void;
  removeEventListener<K extends SocketEventType>(type: K, listener: SocketListener<K>): void;
}

/** Opens sockets to the relay: the page's WebSocket, or an in-memory fake in tests. */
export interface RelayTransport {
  open(endpoint: string): RelaySocket;
}

export const webSocketTransport: RelayTransport = {
  open: (endpoint) => new WebSocket(endpoint),
};
