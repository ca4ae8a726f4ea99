import { CreateGuildDialog } from '../guilds/invites/CreateGuildDialog';
import type { RelayLink } from '../relay/relayLink';
import { DesktopLayout } from './DesktopLayout';
import { MobileLayout } from './MobileLayout';
import { ServerRail } from './ServerRail';
import { useIsMobile } from './useIsMobile';
import { useShell } from './useShell';

export interface ChatShellProps {
  readonly link: RelayLink;
  readonly username: string;
  readonly onLogout: () => void;
}

/** The signed-in view; built afresh at every sign-in and every reconnection. */
export function ChatShell({ link, username, onLogout }: ChatShellProps) {
  const { state, actions } = useShell(link, username);
  const isMobile = useIsMobile();

  const serverRail = (
    <ServerRail
      guilds={state.guilds.guilds}
      activeGuild={state.guilds.activeGuild}
      onSelectHome={actions.selectHome}
      onSelectGuild={(guild) => {
        actions.selectGuild(guild, isMobile);
      }}
      onCreateServer={() => {
        actions.setGuildDialog('createGuild', true);
      }}
    />
  );

  return (
    <>
      {isMobile ? (
        <MobileLayout state={state} actions={actions} serverRail={serverRail} />
      ) : (
        <DesktopLayout state={state} actions={actions} username={username} onLogout={onLogout} serverRail={serverRail} />
      )}
      {state.guilds.createGuildOpen && (
        <CreateGuildDialog
          onCreate={actions.createGuild}
          onClose={() => {
            actions.setGuildDialog('createGuild', false);
          }}
        />
      )}
    </>
  );
}
