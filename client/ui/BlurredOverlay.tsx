import type { ReactNode } from 'react';

export interface BlurredOverlayProps {
  /** The card's fill: `bg-panel` or `bg-raised`. */
  readonly fill: string;
  /** The dialog's accessible name, given directly or by the id of its heading. */
  readonly label: { readonly text: string } | { readonly headingId: string };
  readonly onClose: () => void;
  readonly children: ReactNode;
}

/**
 * A card over the blurred window, fading and sliding in. A click on the backdrop closes it;
 * clicks inside the card do not.
 */
export function BlurredOverlay({ fill, label, onClose, children }: BlurredOverlayProps) {
  return (
    <div
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
      className="fixed inset-0 z-50 flex animate-fade-in items-center justify-center backdrop-blur-sm"
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label={'text' in label ? label.text : undefined}
        aria-labelledby={'headingId' in label ? label.headingId : undefined}
        className={`mx-4 w-full max-w-md animate-slide-up overflow-hidden rounded-lg shadow-2xl ${fill}`}
      >
        {children}
      </div>
    </div>
  );
}
