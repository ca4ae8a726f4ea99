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

/** The part of a WebSocket the interface uses; views hold it as `ws` and write frames on it. */
export interface RelaySocket {
  readonly readyState: number;
  send(frame: string): void;
  close(): void;
  addEventListener<K extends SocketEventType>(type: K, listener: SocketListener<K>): void;
  removeEventListener<K extends SocketEventType>(type: K, listener: SocketListener<K>): void;
}

export function openRelaySocket(url: string): RelaySocket {
  return new WebSocket(url);
}
