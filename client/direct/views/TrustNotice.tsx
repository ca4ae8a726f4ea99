import { useEffect } from 'react';
import type { RecipientTrust } from '../trust/recipientTrust';
import { keyChangedLine, noKeyNotice } from '../trust/trustTexts';

export interface TrustNoticeProps {
  readonly peer: string;
  readonly trust: RecipientTrust;
  readonly onAcceptKey: () => void;
  /** Called once the no-key notice is on screen: plain text may go out only after it. */
  readonly onNoKeyNoticeShown: () => void;
}

/** The conversation's line about its peer's key, where there is something to say. */
export function TrustNotice({ peer, trust, onAcceptKey, onNoKeyNoticeShown }: TrustNoticeProps) {
  const noKeyUnseen = trust.kind === 'unencrypted' && !trust.noticeShown;
  useEffect(() => {
    if (noKeyUnseen) onNoKeyNoticeShown();
  }, [noKeyUnseen, onNoKeyNoticeShown]);

  if (trust.kind === 'changed') {
    return (
      <div role="status" className="flex shrink-0 flex-wrap items-center gap-3 bg-raised px-4 py-2 text-sm text-red-300">
        <span className="wrap-anywhere">{keyChangedLine(peer)}</span>
        <button
          type="button"
          onClick={onAcceptKey}
          className="shrink-0 rounded bg-accent px-3 py-1 text-white hover:bg-accent-strong"
        >
          Accept new key
        </button>
      </div>
    );
  }
  if (trust.kind === 'unencrypted') {
    return (
      <div role="status" className="shrink-0 bg-raised px-4 py-2 text-sm wrap-anywhere text-gray-300">
        {noKeyNotice(peer)}
      </div>
    );
  }
  return null;
}

/** Shown in a header beside a peer whose safety number the user has compared. */
export function VerifiedMark() {
  return <span className="ml-2 shrink-0 text-xs text-green-400">✓ Verified</span>;
}
