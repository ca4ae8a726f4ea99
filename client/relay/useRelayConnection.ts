import { useEffect, useState } from 'react';
import { systemClock } from '../platform/clock';
import { openRelaySocket } from '../platform/socket';
import { settings } from '../settings';
import { RelayConnection, type ConnectionState } from './relayConnection';

/** Opens the relay connection when the calling view appears and stops reconnecting when it goes. */
export function useRelayConnection(): ConnectionState {
  const [state, setState] = useState<ConnectionState>({ socket: null, connected: false });
  useEffect(() => {
    const connection = new RelayConnection({
      endpoint: settings.relayEndpoint,
      openSocket: openRelaySocket,
      clock: systemClock,
      onChange: setState,
    });
    connection.connect();
    return () => {
      connection.discard();
    };
  }, []);
  return state;
}
