import { rootMessageTypes } from './protocol';
import { useFrameListener } from './useRelayListener';
import { useRelayConnection } from './useRelayConnection';
import { WaitingScreen } from './WaitingScreen';

// The root answers only the sign-in replies (LOGIN_SUCCESS, REGISTER_SUCCESS, ERROR), which
// arrive with sign-in; until then it decodes every frame and ignores its type.
const handleRootFrame = (): void => undefined;

/** The root view: owns the relay connection and picks the screen that fills the window. */
export function AppRoot() {
  const { socket, connected } = useRelayConnection();
  useFrameListener(socket, rootMessageTypes, handleRootFrame, 'Error parsing message:');

  if (!connected) return <WaitingScreen />;
  // Holds LoginScreen while nobody is signed in, then ChatShell (given ws, username, onLogout).
  return <div className="h-screen w-full overflow-hidden bg-[#0d0d0e] text-white" />;
}
