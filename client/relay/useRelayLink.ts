import { useEffect, useState, useSyncExternalStore } from 'react';
import { systemClock } from '../platform/clock';
import type { RelayTransport } from '../platform/socket';
import { type LinkStatus, RelayLink } from './relayLink';

/** The relay link, connecting when the calling view appears and no longer reconnecting when it goes. */
export function useRelayLink(endpoint: string, transport: RelayTransport): { link: RelayLink; status: LinkStatus } {
  const [link] = useState(() => new RelayLink({ endpoint, transport, clock: systemClock }));
  const status = useSyncExternalStore(link.subscribe, () => link.status);
  useEffect(() => {
    link.connect();
    return () => {
      link.discard();
    };
  }, [link]);
  return { link, status };
}
