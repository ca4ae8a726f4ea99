import type { ReactNode } from 'react';

export interface MobileRailRowProps {
  readonly serverRail: ReactNode;
  readonly children: ReactNode;
}

/** The narrow arrangement's row: the server rail beside the content. */
export function MobileRailRow({ serverRail, children }: MobileRailRowProps) {
  return (
    <div className="flex h-full w-full overflow-hidden bg-page">
      <div className="relative z-10 h-full shrink-0 border-r border-white/5">{serverRail}</div>
      <div className="h-full min-w-0 flex-1 bg-black">{children}</div>
    </div>
  );
}
