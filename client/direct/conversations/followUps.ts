import type { RelayRequest } from '../../relay/protocol';
import type { DirectState } from './directState';

/**
 * The fetches a change of selection calls for: the key of a newly selected recipient, then the
 * history of a newly opened conversation. Choosing what is already chosen asks for nothing.
 */
export function followUps(prev: DirectState, next: DirectState): RelayRequest[] {
  const requests: RelayRequest[] = [];
  if (next.selectedRecipient !== prev.selectedRecipient && next.selectedRecipient !== null) {
    requests.push({ type: 'GET_PUBLIC_KEY', username: next.selectedRecipient });
  }
  if (next.activeConvo !== prev.activeConvo && next.activeConvo !== null) {
    requests.push({ type: 'FETCH_MSGS', withUser: next.activeConvo });
  }
  return requests;
}
