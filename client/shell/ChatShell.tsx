import type { HeldDrafts } from '../direct/conversations/drafts';
import { CreateGuildDialog } from '../guilds/invites/CreateGuildDialog';
import { LeaveGuildDialog } from '../guilds/membership/LeaveGuildDialog';
import { sameId } from '../guilds/state/ids';
import { offersLeave } from '../guilds/state/selectors';
import { type RelayFeatures, noFeatures } from '../relay/protocol';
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
  /** What the relay announced at this sign-in; a base relay announces none. */
  readonly features?: RelayFeatures;
  /** The signed-in user's unsent drafts, kept across the views of successive sockets. */
  readonly drafts?: HeldDrafts;
  readonly onLogout: () => void;
}

/** The signed-in view; built afresh at every sign-in and every reconnection. */
export function ChatShell({
  link,
  username,
  relayReadsKey = false,
  features = noFeatures,
  drafts,
  onLogout,
}: ChatShellProps) {
  const { state, dispatch } = useShell(link, username, features, drafts);
  const isMobile = useIsMobile();
  const on = inputCallbacks(dispatch);

  const serverRail = (
    <ServerRail
      guilds={state.guilds.guilds}
      activeGuild={state.guilds.activeGuild}
      onSelectHome={on(() => ({ type: 'selectHome' }))}
      onSelectGuild={on((guild) => ({ type: 'selectGuild', guild, mobile: isMobile }))}
      onCreateServer={on(() => ({ type: 'setGuildDialog', dialog: 'createGuild', open: true }))}
      canLeave={(guild) => offersLeave(state.guilds, guild.id, username, features)}
      onLeaveGuild={on((guild) => ({ type: 'askLeaveGuild', guildId: guild.id }))}
    />
  );
  const leaving = state.guilds.leaveAsked;
  const leavingGuild = leaving === null ? undefined : state.guilds.guilds.find((guild) => sameId(guild.id, leaving));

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
          features={features}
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
      {leavingGuild !== undefined && (
        <LeaveGuildDialog
          guildName={leavingGuild.name}
          onLeave={on(() => ({ type: 'leaveGuild', guildId: leavingGuild.id }))}
          onCancel={on(() => ({ type: 'askLeaveGuild', guildId: null }))}
        />
      )}
    </>
  );
}
