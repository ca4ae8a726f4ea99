import { X } from 'lucide-react';
import { type ReactNode, useId } from 'react';
import { BlurredOverlay } from '../../ui/BlurredOverlay';

export interface GuildDialogCardProps {
  readonly heading: string;
  /** The grey line under the heading. */
  readonly description: ReactNode;
  readonly onClose: () => void;
  readonly children: ReactNode;
}

/** The card over a blurred window that the create and invite dialogs share; the backdrop closes it. */
export function GuildDialogCard({ heading, description, onClose, children }: GuildDialogCardProps) {
  const headingId = useId();
  return (
    <BlurredOverlay fill="bg-raised" label={{ headingId }} onClose={onClose}>
      <div className="px-6 pt-6 pb-4">
        <div className="mb-2 flex items-center justify-between gap-3">
          <h2 id={headingId} className="min-w-0 text-2xl font-bold wrap-anywhere text-white">
            {heading}
          </h2>
          <button
            type="button"
            aria-label="Close"
            onClick={onClose}
            className="shrink-0 text-gray-400 hover:text-white"
          >
            <X size={24} />
          </button>
        </div>
        <p className="text-sm text-gray-400">{description}</p>
      </div>
      <div className="px-6 pb-6">{children}</div>
    </BlurredOverlay>
  );
}
