import { useMemo } from 'react';
import { ChatShell } from '../shell/ChatShell';
import { LoginScreen } from '../identity/LoginScreen';
import { useStores } from '../identity/storesContext';
import { useSignIn } from '../identity/useSignIn';
import { FrameFeed } from '../relay/frames';
import { useRelayConnection } from '../relay/useRelayConnection';
import { WaitingScreen } from './WaitingScreen';

/** The root view: owns the relay connection and the sign-in, and picks the screen that fills the window. */
export function AppRoot() {
  const { socket, connected } = useRelayConnection();
  // One per socket, shared by the sign-in and the signed-in view so each frame is parsed once.
  const frames = useMemo(() => (socket === null ? null : new FrameFeed(socket)), [socket]);
  const { user, submitCredentials, signOut } = useSignIn(socket, frames, connected, useStores());

  if (!connected || socket === null || frames === null) return <WaitingScreen />;
  return (
    <div className="h-screen w-full overflow-hidden bg-page text-white">
      {user === null ? (
        <LoginScreen onLogin={submitCredentials} />
      ) : (
        <ChatShell ws={socket} frames={frames} username={user} onLogout={signOut} />
      )}
    </div>
  );
}
