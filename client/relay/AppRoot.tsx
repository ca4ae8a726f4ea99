import { ChatShell } from '../frame/ChatShell';
import { LoginScreen } from '../identity/LoginScreen';
import { useStores } from '../identity/storesContext';
import { useSignIn } from '../identity/useSignIn';
import { useRelayConnection } from './useRelayConnection';
import { WaitingScreen } from './WaitingScreen';

/** The root view: owns the relay connection and the sign-in, and picks the screen that fills the window. */
export function AppRoot() {
  const { socket, connected } = useRelayConnection();
  const { user, submitCredentials, signOut } = useSignIn(socket, connected, useStores());

  if (!connected || socket === null) return <WaitingScreen />;
  return (
    <div className="h-screen w-full overflow-hidden bg-page text-white">
      {user === null ? (
        <LoginScreen onLogin={submitCredentials} />
      ) : (
        <ChatShell ws={socket} username={user} onLogout={signOut} />
      )}
    </div>
  );
}
