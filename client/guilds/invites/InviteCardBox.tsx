import type { ReactNode } from 'react';

/** The accent-edged box an invite is drawn in under its message. */
export function InviteCardBox({ children }: { readonly children: ReactNode }) {
  return <div className="mt-2 max-w-md rounded-lg border-l-4 border-accent bg-raised p-4">{children}</div>;
}
