import type { KeyStores } from '../identity/crypto';
import { LoginScreen } from '../identity/LoginScreen';
import { useStoresOnceLoaded } from '../identity/storesContext';
import { useSignIn } from '../identity/useSignIn';
import type { RelayTransport } from '../platform/socket';
import type { LinkStatus, RelayLink } from '../relay/relayLink';
import { useRelayLink } from '../relay/useRelayLink';
import { settings } from '../settings';
import { ChatShell } from '../shell/ChatShell';
import { WaitingScreen } from './WaitingScreen';
import { useUserDrafts } from './useUserDrafts';

/** The root view: owns the relay link, which it dials at once, and the sign-in once the stores are loaded. */
export function AppRoot({ transport }: { readonly transport: RelayTransport }) {
  const { link, status } = useRelayLink(settings.relayEndpoint, transport);
  const stores = useStoresOnceLoaded();
  if (stores === null) return <WaitingScreen />;
  return <Session link={link} status={status} stores={stores} />;
}

interface SessionProps {
  readonly link: RelayLink;
  readonly status: LinkStatus;
  readonly stores: KeyStores;
}

/** The sign-in, and the screen that fills the window. */
function Session({ link, status, stores }: SessionProps) {
  const { user, relayReadsKey, signingIn, resuming, features, submitCredentials, signOut } = useSignIn(
    link,
    status,
    stores,
  );
  const drafts = useUserDrafts(user);
  const leave = () => {
    drafts.clear();
    signOut();
  };

  // Until the relay has taken the session back, the signed-in view's requests would only be refused.
  if (!status.connected || resuming) return <WaitingScreen />;
  return (
    <div className="h-screen w-full overflow-hidden bg-page text-white">
      {user === null ? (
        <LoginScreen onLogin={submitCredentials} signingIn={signingIn} />
      ) : (
        // Keyed by socket: every reconnection builds the signed-in view afresh.
        <ChatShell
          key={status.socketCount}
          link={link}
          username={user}
          relayReadsKey={relayReadsKey}
          features={features}
          drafts={drafts}
          onLogout={leave}
        />
      )}
    </div>
  );
}
