import type { ReactNode } from 'react';

export interface WelcomeCardProps {
  readonly icon: ReactNode;
  readonly title: string;
  readonly description: string;
  /** Without one, pressing the card does nothing. */
  readonly onClick?: () => void;
}

/** A pointer on the welcome screen: an icon disc beside a title and a line of description. */
export function WelcomeCard({ icon, title, description, onClick }: WelcomeCardProps) {
  return (
    <button
      type="button"
      onClick={onClick}
      className="group rounded-lg bg-panel p-4 text-left transition-colors hover:bg-raised"
    >
      <div className="flex items-start gap-3">
        <div className="flex size-12 shrink-0 items-center justify-center rounded-full bg-raised text-white transition-colors group-hover:bg-accent-alt-strong">
          {icon}
        </div>
        <div>
          <div className="mb-1 font-semibold text-white">{title}</div>
          <div className="text-sm text-gray-400">{description}</div>
        </div>
      </div>
    </button>
  );
}
