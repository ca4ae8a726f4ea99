import { Send } from 'lucide-react';
import { type SubmitEvent, useId, useState } from 'react';
import { vibrate } from '../../platform/vibrate';

/** A composer text kept by the caller, which also decides when it is sent and emptied. */
export interface ComposerDraft {
  readonly text: string;
  readonly onChange: (text: string) => void;
  /** Why the text is still there after a send, if it is held. */
  readonly notice: string | null;
}

export interface ChatComposerProps {
  readonly title: string;
  /** Given the text exactly as typed, surrounding blanks included. */
  readonly onSendMessage: (text: string) => void;
  /** Without one, the composer keeps its own text: empty each time it is shown, emptied by a send. */
  readonly draft?: ComposerDraft;
}

/** The message pill at the foot of the mobile conversation. */
export function ChatComposer({ title, onSendMessage, draft }: ChatComposerProps) {
  const [ownText, setOwnText] = useState('');
  const text = draft?.text ?? ownText;
  const setText = draft?.onChange ?? setOwnText;
  const blank = text.trim() === '';
  const notice = draft?.notice ?? null;
  const noticeId = useId();

  const send = (event: SubmitEvent) => {
    event.preventDefault();
    if (blank) return;
    onSendMessage(text);
    if (draft === undefined) setOwnText('');
    vibrate(50);
  };

  return (
    <form onSubmit={send} className="shrink-0 bg-linear-to-t from-rail to-transparent p-4">
      {notice !== null && (
        <div id={noticeId} className="mb-2 px-4 text-xs text-gray-400">
          {notice}
        </div>
      )}
      <div className="flex items-center gap-3 rounded-full border border-white/10 bg-raised p-1.5 pr-2 shadow-lg backdrop-blur-sm">
        <input
          type="text"
          aria-label="Message"
          aria-describedby={notice === null ? undefined : noticeId}
          value={text}
          onChange={(event) => {
            setText(event.target.value);
          }}
          placeholder={`Message @${title}`}
          className="min-w-0 flex-1 bg-transparent px-4 py-2.5 text-base text-white outline-none placeholder:text-gray-500"
        />
        <button
          type="submit"
          aria-label="Send"
          disabled={blank}
          className="flex size-10 shrink-0 items-center justify-center rounded-full bg-accent text-white shadow-md transition active:scale-90 disabled:opacity-50 disabled:grayscale"
        >
          <Send size={18} fill="currentColor" />
        </button>
      </div>
    </form>
  );
}
