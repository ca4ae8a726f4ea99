import { House, Plus, Search } from 'lucide-react';
import { type MouseEvent, type ReactNode, useCallback, useState } from 'react';
import { GuildMenu } from '../guilds/membership/GuildMenu';
import { safeImageUrl } from '../guilds/safeImageUrl';
import { sameId } from '../guilds/state/ids';
import type { Guild } from '../relay/protocol';

export interface ServerRailProps {
  readonly guilds: readonly Guild[];
  readonly activeGuild: string | null;
  readonly onSelectHome: () => void;
  readonly onSelectGuild: (guild: Guild) => void;
  readonly onCreateServer: () => void;
  /** Whether the guild's context menu offers "Leave Server"; without it there is no menu. */
  readonly canLeave: (guild: Guild) => boolean;
  readonly onLeaveGuild: (guild: Guild) => void;
}

interface OpenMenu {
  readonly x: number;
  readonly y: number;
  readonly guild: Guild;
}

/**
 * The leftmost column: home, one button per guild, and the add-server and search buttons. A guild
 * the user may leave has a context menu that offers it.
 */
export function ServerRail({
  guilds,
  activeGuild,
  onSelectHome,
  onSelectGuild,
  onCreateServer,
  canLeave,
  onLeaveGuild,
}: ServerRailProps) {
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  const closeMenu = useCallback(() => {
    setMenu(null);
  }, []);
  const openMenu = (event: MouseEvent, guild: Guild) => {
    if (!canLeave(guild)) return;
    event.preventDefault();
    setMenu({ x: event.clientX, y: event.clientY, guild });
  };

  return (
    <nav className="flex h-full w-18 shrink-0 flex-col items-center gap-2 overflow-y-auto bg-rail py-3">
      <RailButton label="Home" active={activeGuild === null} pillInset onClick={onSelectHome}>
        <House size={20} className="text-white" />
      </RailButton>
      <div className="my-1 h-0.5 w-8 shrink-0 rounded-full bg-raised" />
      {guilds.map((guild, index) => (
        <RailButton
          // A guild created twice over is listed twice.
          key={`${String(index)}:${guild.id}`}
          label={guild.name}
          active={activeGuild !== null && sameId(guild.id, activeGuild)}
          onClick={() => {
            onSelectGuild(guild);
          }}
          onContextMenu={(event) => {
            openMenu(event, guild);
          }}
        >
          <GuildFace guild={guild} />
        </RailButton>
      ))}
      <RailButton label="Add a Server" onClick={onCreateServer}>
        <Plus size={24} className="text-accent transition-all duration-200 group-hover:text-white" />
      </RailButton>
      <RailButton label="Search">
        <Search size={24} className="text-accent transition-all duration-200 group-hover:text-white" />
      </RailButton>
      {menu !== null && (
        <GuildMenu
          x={menu.x}
          y={menu.y}
          guildName={menu.guild.name}
          onLeave={() => {
            setMenu(null);
            onLeaveGuild(menu.guild);
          }}
          onClose={closeMenu}
        />
      )}
    </nav>
  );
}

interface RailButtonProps {
  readonly label: string;
  readonly active?: boolean;
  /** The home button's pill stands off the rail's edge; a guild's touches it. */
  readonly pillInset?: boolean;
  readonly onClick?: () => void;
  readonly onContextMenu?: (event: MouseEvent) => void;
  readonly children: ReactNode;
}

function RailButton({ label, active = false, pillInset = false, onClick, onContextMenu, children }: RailButtonProps) {
  const shape = active
    ? 'rounded-full bg-accent'
    : 'rounded-full bg-panel hover:rounded-2xl hover:bg-accent';
  return (
    <div className="relative flex w-full shrink-0 justify-center">
      {active && (
        <span
          className={`absolute top-1/2 h-8 w-1 -translate-y-1/2 rounded-r bg-white ${pillInset ? 'left-2.5' : 'left-0'}`}
        />
      )}
      <button
        type="button"
        title={label}
        aria-label={label}
        aria-current={active ? 'page' : undefined}
        onClick={onClick}
        onContextMenu={onContextMenu}
        className={`group flex size-12 items-center justify-center overflow-hidden transition-all duration-200 ${shape}`}
      >
        {children}
      </button>
    </div>
  );
}

// Icons come from other users: only web images are loaded, anything else falls back to the initial.
function GuildFace({ guild }: { readonly guild: Guild }) {
  const icon = safeImageUrl(guild.icon);
  if (icon !== undefined) return <img src={icon} alt="" className="size-full rounded-full object-cover" />;
  const [first = '?'] = guild.name;
  return <span className="font-semibold text-white">{first.toUpperCase()}</span>;
}
