import { CreateGuildDialog } from '../guilds/invites/CreateGuildDialog';
import type { RelayLink } from '../relay/relayLink';
import { DesktopLayout } from './DesktopLayout';
import { MobileLayout } from './MobileLayout';
import { ServerRail } from './ServerRail';
import { inputCallbacks } from './inputCallbacks';
import { useIsMobile } from './useIsMobile';
import { useShell } from './useShell';

export interface ChatShellProps {
  readonly link: RelayLink;
  readonly username: string;
  /** The relay received the password of this sign-in, so it could open the secret key. */
  readonly relayReadsKey?: boolean;
  readonly onLogout: () => void;
}

/** The signed-in view; built afresh at every sign-in and every reconnection. */
export function ChatShell({ link, username, relayReadsKey = false, onLogout }: ChatShellProps) {
  const { state, dispatch } = useShell(link, username);
  const isMobile = useIsMobile();
  const on = inputCallbacks(dispatch);

  const serverRail = (
    <ServerRail
      guilds={state.guilds.guilds}
      activeGuild={state.guilds.activeGuild}
      onSelectHome={on(() => ({ type: 'selectHome' }))}
      onSelectGuild={on((guild) => ({ type: 'selectGuild', guild, mobile: isMobile }))}
      onCreateServer={on(() => ({ type: 'setGuildDialog', dialog: 'createGuild', open: true }))}
    />
  );

  return (
    <>
      {isMobile ? (
        <MobileLayout state={state} dispatch={dispatch} serverRail={serverRail} />
      ) : (
        <DesktopLayout
          state={state}
          dispatch={dispatch}
          username={username}
          relayReadsKey={relayReadsKey}
          onLogout={onLogout}
          serverRail={serverRail}
        />
      )}
      {state.guilds.createGuildOpen && (
        <CreateGuildDialog
          onCreate={on((name) => ({ type: 'createGuild', name }))}
          onClose={on(() => ({ type: 'setGuildDialog', dialog: 'createGuild', open: false }))}
        />
      )}
    </>
  );
}
