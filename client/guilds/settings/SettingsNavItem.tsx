import type { LucideIcon } from 'lucide-react';

/** The layout every entry of the settings navigation shares, including the inert "Delete Server". */
export const navEntryLayout = 'flex w-full items-center gap-3 rounded p-2 text-left font-medium transition-colors';

export interface SettingsNavItemProps {
  readonly icon: LucideIcon;
  readonly label: string;
  readonly isActive: boolean;
  readonly onClick: () => void;
}

export function SettingsNavItem({ icon: Icon, label, isActive, onClick }: SettingsNavItemProps) {
  return (
    <button
      type="button"
      aria-current={isActive ? 'page' : undefined}
      onClick={onClick}
      className={`${navEntryLayout} ${
        isActive ? 'bg-settings-raised text-white' : 'text-gray-400 hover:bg-settings-line hover:text-gray-200'
      }`}
    >
      <Icon size={20} className="shrink-0" />
      <span className="truncate">{label}</span>
    </button>
  );
}
