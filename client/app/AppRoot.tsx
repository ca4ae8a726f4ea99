import type { ReactNode } from 'react';
import type { KeyStores } from '../identity/crypto';
import { LoginScreen } from '../identity/LoginScreen';
import { useStoresOnceLoaded } from '../identity/storesContext';
import { useSignIn } from '../identity/useSignIn';
import type { RelayTransport } from '../platform/socket';
import type { LinkStatus, RelayLink } from '../relay/relayLink';
import { useRelayLink } from '../relay/useRelayLink';
import { settings } from '../settings';
import { WaitingScreen } from './WaitingScreen';
import { type SignedInViewsChunk, useSignedInViews } from './signedInViews';
import { useUserDrafts } from './useUserDrafts';

interface AppRootProps {
  readonly transport: RelayTransport;
  /** Fetched apart from the start page; a sign-in that comes first waits for it. */
  readonly views: SignedInViewsChunk;
}

/** The root view: owns the relay link, which it dials at once, and the sign-in once the stores are loaded. */
export function AppRoot({ transport, views }: AppRootProps) {
  const { link, status } = useRelayLink(settings.relayEndpoint, transport);
  const stores = useStoresOnceLoaded();
  if (stores === null) return <WaitingScreen />;
  return <Session link={link} status={status} stores={stores} chunk={views} />;
}

interface SessionProps {
  readonly link: RelayLink;
  readonly status: LinkStatus;
  readonly stores: KeyStores;
  readonly chunk: SignedInViewsChunk;
}

/** The sign-in, and the screen that fills the window. */
function Session({ link, status, stores, chunk }: SessionProps) {
  const { user, relayReadsKey, signingIn, resuming, features, submitCredentials, signOut } = useSignIn(
    link,
    status,
    stores,
  );
  const drafts = useUserDrafts(user);
  const views = useSignedInViews(chunk);
  const leave = () => {
    drafts.clear();
    signOut();
  };

  // Until the relay has taken the session back, the signed-in view's requests would only be refused.
  if (!status.connected || resuming) return <WaitingScreen />;
  if (user === null) {
    return (
      <Page>
        <LoginScreen onLogin={submitCredentials} signingIn={signingIn} />
      </Page>
    );
  }
  // Signed in before the signed-in views arrived: they are a moment away.
  if (views === null) return <WaitingScreen />;
  return (
    <Page>
      {/* Keyed by socket: every reconnection builds the signed-in view afresh. */}
      <views.ChatShell
        key={status.socketCount}
        link={link}
        username={user}
        relayReadsKey={relayReadsKey}
        features={features}
        drafts={drafts}
        onLogout={leave}
      />
    </Page>
  );
}

function Page({ children }: { readonly children: ReactNode }) {
  return <div className="h-screen w-full overflow-hidden bg-page text-white">{children}</div>;
}
