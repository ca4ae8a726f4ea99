import { Send } from 'lucide-react';
import { type SubmitEvent, useState } from 'react';
import { vibrate } from '../../platform/vibrate';

export interface ChatComposerProps {
  readonly title: string;
  /** Given the text exactly as typed, surrounding blanks included. */
  readonly onSendMessage: (text: string) => void;
}

/** The message pill at the foot of the mobile conversation; it starts empty each time it is shown. */
export function ChatComposer({ title, onSendMessage }: ChatComposerProps) {
  const [text, setText] = useState('');
  const blank = text.trim() === '';

  const send = (event: SubmitEvent) => {
    event.preventDefault();
    if (blank) return;
    onSendMessage(text);
    setText('');
    vibrate(50);
  };

  return (
    <form onSubmit={send} className="shrink-0 bg-linear-to-t from-rail to-transparent p-4">
      <div className="flex items-center gap-3 rounded-full border border-white/10 bg-raised p-1.5 pr-2 shadow-lg backdrop-blur-sm">
        <input
          type="text"
          aria-label="Message"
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
