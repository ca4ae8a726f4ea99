import type { ReactNode } from 'react';

export interface MobileNavItemProps {
  readonly icon: ReactNode;
  readonly label: string;
  readonly isActive: boolean;
  readonly onClick: () => void;
  /** A count shown in a red pill; nothing shows at 0. */
  readonly badge?: number;
}

/** One navigation row of the mobile home list. */
export function MobileNavItem({ icon, label, isActive, onClick, badge = 0 }: MobileNavItemProps) {
  const look = isActive ? 'bg-raised text-white' : 'text-gray-400 hover:bg-raised/50 hover:text-gray-200';
  return (
    <button
      type="button"
      aria-current={isActive ? 'page' : undefined}
      onClick={onClick}
      className={`group flex w-full items-center justify-between rounded-md p-3 transition-colors ${look}`}
    >
      <span className="flex min-w-0 items-center gap-4">
        <span className={`flex ${isActive ? 'text-white' : 'group-hover:text-white'}`}>{icon}</span>
        <span className="text-[15px]/normal font-medium">{label}</span>
      </span>
      {badge > 0 && (
        <span className="rounded-full bg-red-500 px-1.5 py-0.5 text-xs font-bold text-white">{badge}</span>
      )}
    </button>
  );
}
