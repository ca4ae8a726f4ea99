import { ArrowLeft } from 'lucide-react';

export interface ChatHeaderProps {
  readonly title: string;
  /** The user compared safety numbers with this peer. */
  readonly verified?: boolean;
  readonly onBack: () => void;
}

/** The translucent bar over the top of the mobile conversation. */
export function ChatHeader({ title, verified = false, onBack }: ChatHeaderProps) {
  const [first = ''] = title;
  return (
    <header className="absolute inset-x-0 top-0 z-10 flex h-16 items-center gap-3 border-b border-white/5 bg-panel/80 px-4 backdrop-blur-md">
      <button
        type="button"
        aria-label="Back"
        onClick={onBack}
        className="shrink-0 text-gray-400 transition hover:text-white active:scale-95"
      >
        <ArrowLeft size={24} />
      </button>
      <div
        aria-hidden
        className="flex size-9 shrink-0 items-center justify-center rounded-full bg-linear-to-br from-accent to-accent-strong text-sm font-bold text-white"
      >
        {first.toUpperCase()}
      </div>
      <div className="min-w-0">
        <h1 className="truncate text-base font-bold text-white">{title}</h1>
        <div className="flex items-center gap-1.5 text-xs text-green-400">
          <span className="size-1.5 animate-pulse rounded-full bg-green-500" />
          Online
          {verified && <span className="ml-1.5">✓ Verified</span>}
        </div>
      </div>
    </header>
  );
}
