// What only a signed-in user sees (the shell with its conversations, guilds, friends and settings)
// is a chunk of its own, fetched once the start page has drawn, so the start path stays small.
import { useEffect, useState } from 'react';

export type SignedInViews = typeof import('../shell/ChatShell');

/** The signed-in views' chunk: fetched once, on the first ask. */
export class SignedInViewsChunk {
  private fetching: Promise<SignedInViews> | null = null;
  private fetched: SignedInViews | null = null;

  constructor(private readonly load: () => Promise<SignedInViews> = () => import('../shell/ChatShell')) {}

  fetch(): Promise<SignedInViews> {
    this.fetching ??= this.load().then((views) => (this.fetched = views));
    return this.fetching;
  }

  /** The views if they have arrived, else null. */
  get arrived(): SignedInViews | null {
    return this.fetched;
  }
}

/**
 * The signed-in views, or null until they have arrived (drawing again then). Views already
 * fetched come at once: a lazy component would show its fallback for a frame at every mount.
 */
export function useSignedInViews(chunk: SignedInViewsChunk): SignedInViews | null {
  const [views, setViews] = useState(chunk.arrived);
  useEffect(() => {
    if (views !== null) return;
    let mounted = true;
    chunk.fetch().then(
      (arrived) => {
        if (mounted) setViews(arrived);
      },
      (failure: unknown) => {
        // Thrown while drawing, the failure reaches the crash boundary's error screen.
        if (mounted)
          setViews(() => {
            throw failure;
          });
      },
    );
    return () => {
      mounted = false;
    };
  }, [chunk, views]);
  return views;
}
