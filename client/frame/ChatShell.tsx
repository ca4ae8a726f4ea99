import { useEffect } from 'react';
import { UserBar } from '../direct/UserBar';
import { showAlert } from '../platform/dialogs';
import type { RelaySocket } from '../platform/socket';
import { type ShellMessage, serialiseRequest } from '../relay/protocol';
import { useRelayListener } from '../relay/useRelayListener';

export interface ChatShellProps {
  readonly ws: RelaySocket;
  readonly username: string;
  readonly onLogout: () => void;
}

/** The signed-in view; built afresh at every sign-in and every reconnection. */
export function ChatShell({ ws, username, onLogout }: ChatShellProps) {
  useEffect(() => {
    console.log('Fetching conversations for:', username);
    for (const type of ['FETCH_CONVERSATIONS', 'FETCH_FRIENDS', 'FETCH_GUILDS'] as const) {
      ws.send(serialiseRequest({ type }));
    }
  }, [ws, username]);

  useRelayListener(ws, (message: ShellMessage) => {
    if (message.type === 'ERROR') showAlert(message.message);
  });

  return (
    <div className="flex h-full">
      <div className="flex w-60 flex-col border-r border-rail bg-panel">
        <UserBar username={username} onSignOut={onLogout} />
      </div>
      <main className="flex-1 bg-page" />
    </div>
  );
}
