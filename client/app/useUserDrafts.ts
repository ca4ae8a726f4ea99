import { useState } from 'react';
import { HeldDrafts } from '../direct/conversations/drafts';

/**
 * The drafts of the signed-in user: the same holder for every socket's view while that user is
 * signed in (again, after a refused resumption too), a new one when another user signs in.
 */
export function useUserDrafts(user: string | null): HeldDrafts {
  const [held, setHeld] = useState(() => ({ user, drafts: new HeldDrafts() }));
  if (user === null || user === held.user) return held.drafts;
  const next = { user, drafts: new HeldDrafts() };
  setHeld(next);
  return next.drafts;
}
