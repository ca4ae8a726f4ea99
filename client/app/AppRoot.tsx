import { LoginScreen } from '../identity/LoginScreen';
import { useStores } from '../identity/storesContext';
import { useSignIn } from '../identity/useSignIn';
import type { RelayTransport } from '../platform/socket';
import { useRelayLink } from '../relay/useRelayLink';
import { settings } from '../settings';
import { ChatShell } from '../shell/ChatShell';
import { WaitingScreen } from './WaitingScreen';

/** The root view: owns the relay link and the sign-in, and picks the screen that fills the window. */
export function AppRoot({ transport }: { readonly transport: RelayTransport }) {
  const { link, status } = useRelayLink(settings.relayEndpoint, transport);
  const { user, relayReadsKey, signingIn, submitCredentials, signOut } = useSignIn(link, status.connected, useStores());

  if (!status.connected) return <WaitingScreen />;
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
          onLogout={signOut}
        />
      )}
    </div>
  );
}
