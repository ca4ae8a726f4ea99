// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MotionGlobalConfig } from 'motion/react';
import type { Key } from 'react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, test, vi } from 'vitest';
import { vibrate } from '../../platform/vibrate';
import type { GuildMessage } from '../../relay/protocol';
import type { MessageEntry } from '../messageEntry';
import { bubbleTime } from './bubbleTime';
import { ChatBubble } from './ChatBubble';
import { MobileChatView } from './MobileChatView';
import type { ChatEntry } from './shownEntries';

vi.mock('../../platform/vibrate', () => ({ vibrate: vi.fn() }));

// Animations run on the page's clock instead of the Web Animations interface, whose cancelled
// animations happy-dom reports as unhandled rejections; nothing here waits for one to finish.
beforeAll(() => {
  MotionGlobalConfig.useManualTiming = true;
});
afterAll(() => {
  MotionGlobalConfig.useManualTiming = false;
});

const onBack = vi.fn<() => void>();
const onSendMessage = vi.fn<(text: string) => void>();
beforeEach(() => {
  // happy-dom lays nothing out; a list with no height would draw no rows at all.
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(600);
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(360);
  onBack.mockReset();
  onSendMessage.mockReset();
  vi.mocked(vibrate).mockReset();
});
afterEach(cleanup);

const at = (hours: number, minutes: number) => new Date(2024, 0, 1, hours, minutes).getTime() / 1000;

const direct: MessageEntry[] = [
  { id: 1, sender: 'me', recipient: 'ada', content: 'for ada only', timestamp: at(9, 0), isMe: true },
  { id: 2, sender: 'bob@relay.example', recipient: 'me', content: '<b>hi</b> &amp;', timestamp: at(9, 5), isMe: false },
  { id: 3, sender: 'me', recipient: 'bob', content: 'hello bob', timestamp: at(14, 30), isMe: true },
  { id: 4, sender: 'ada', recipient: 'me', content: 'from ada', timestamp: at(15, 0), isMe: false },
].map((entry) => ({ ...entry, protection: 'sealed' as const }));

function renderChat(activeConvo: string, messages: readonly ChatEntry[]) {
  render(
    <MobileChatView activeConvo={activeConvo} messages={messages} onBack={onBack} onSendMessage={onSendMessage} />,
  );
}

/** Each bubble's lines: the sender's name on others' messages, the text, the time. */
const bubbles = () =>
  screen
    .getAllByRole('paragraph')
    .map((text) => [...(text.parentElement?.children ?? [])].map((line) => line.textContent));

describe('the message list', () => {
  test("a direct conversation shows only its own entries: others' with their name, own without", () => {
    renderChat('bob', direct);
    expect(bubbles()).toEqual([
      ['bob', '<b>hi</b> &amp;', bubbleTime(at(9, 5))],
      ['hello bob', bubbleTime(at(14, 30))],
    ]);
    expect(screen.queryByText('for ada only')).toBeNull();
    expect(screen.getByRole('heading').textContent).toBe('bob');
    expect(screen.getByText('Online')).toBeDefined();
    expect(screen.getByRole<HTMLInputElement>('textbox').placeholder).toBe('Message @bob');
  });

  test("a channel lists every message it is given, in order, each as someone else's", () => {
    const channel: GuildMessage[] = [
      { id: 'temp-1', sender: 'me', content: 'mine, sent here', timestamp: at(8, 0) },
      { id: 10, sender: 'ada@elsewhere', content: 'theirs', timestamp: at(8, 1), encrypted: false },
    ];
    renderChat('#general', channel);
    expect(bubbles()).toEqual([
      ['me', 'mine, sent here', bubbleTime(at(8, 0))],
      ['ada', 'theirs', bubbleTime(at(8, 1))],
    ]);
    expect(screen.getByRole<HTMLInputElement>('textbox').placeholder).toBe('Message @#general');
  });

  test('an unsealed direct message says so beside its time; a sealed one and a channel message do not', () => {
    const plain: MessageEntry = {
      id: 5,
      sender: 'ada',
      recipient: 'me',
      content: 'plain from ada',
      timestamp: at(15, 0),
      isMe: false,
      protection: 'plain',
    };
    renderChat('ada', [...direct, plain]);
    expect(bubbles().map((lines) => lines.at(-1))).toEqual([
      bubbleTime(at(9, 0)),
      bubbleTime(at(15, 0)),
      `not encrypted · ${bubbleTime(at(15, 0))}`,
    ]);
  });

  test('an entry rises into view the first time it is drawn, not when drawn again', () => {
    const seen = new Set<Key>();
    const [entry] = direct as [MessageEntry];
    const opacity = () => Number(screen.getByText(entry.content).closest<HTMLElement>('.flex')?.style.opacity ?? 1);

    const first = render(<ChatBubble entry={entry} entryKey={entry.id} seen={seen} />);
    expect(opacity()).toBeLessThan(0.01);
    first.unmount();
    render(<ChatBubble entry={entry} entryKey={entry.id} seen={seen} />);
    expect(opacity()).toBe(1);
  });
});

describe('sending', () => {
  const field = () => screen.getByRole<HTMLInputElement>('textbox');
  const sendButton = () => screen.getByRole<HTMLButtonElement>('button', { name: 'Send' });
  const type = (text: string) => {
    fireEvent.change(field(), { target: { value: text } });
  };

  test('blank text cannot be sent, by the button or by Enter, and does not vibrate', () => {
    renderChat('bob', direct);
    for (const blank of ['', '   ', '\t \n']) {
      type(blank);
      expect(sendButton().disabled).toBe(true);
      fireEvent.submit(field());
    }
    expect(onSendMessage).not.toHaveBeenCalled();
    expect(vibrate).not.toHaveBeenCalled();
  });

  test('text is sent as typed, the field empties, and the device buzzes for 50 ms', () => {
    renderChat('bob', direct);
    type('  <i>hi</i>  ');
    expect(sendButton().disabled).toBe(false);
    fireEvent.click(sendButton());
    expect(onSendMessage).toHaveBeenCalledExactlyOnceWith('  <i>hi</i>  ');
    expect(vibrate).toHaveBeenCalledExactlyOnceWith(50);
    expect(field().value).toBe('');
    expect(sendButton().disabled).toBe(true);

    type('again');
    fireEvent.submit(field());
    expect(onSendMessage).toHaveBeenLastCalledWith('again');
  });
});

describe('a composer whose text the caller keeps', () => {
  function renderDraft(text: string, notice: string | null) {
    const onChange = vi.fn<(text: string) => void>();
    render(
      <MobileChatView
        activeConvo="bob"
        messages={direct}
        onBack={onBack}
        onSendMessage={onSendMessage}
        draft={{ text, onChange, notice }}
        notice={<div>line over the composer</div>}
        verified
      />,
    );
    return onChange;
  }

  test('shows that text and the notice, reports typing, and leaves emptying to the caller', () => {
    const onChange = renderDraft('held text', 'a reason to wait');
    const field = screen.getByRole<HTMLInputElement>('textbox');
    expect(field.value).toBe('held text');
    expect(document.getElementById(field.getAttribute('aria-describedby') ?? '')?.textContent).toBe('a reason to wait');
    expect(screen.getByText('line over the composer')).toBeDefined();
    expect(screen.getByText('✓ Verified')).toBeDefined();

    fireEvent.change(field, { target: { value: 'held text!' } });
    expect(onChange).toHaveBeenCalledExactlyOnceWith('held text!');
    fireEvent.submit(field);
    expect(onSendMessage).toHaveBeenCalledExactlyOnceWith('held text');
    expect(field.value).toBe('held text');
  });

  test('shows no verified mark unless told', () => {
    renderChat('bob', direct);
    expect(screen.queryByText('✓ Verified')).toBeNull();
  });
});

test('the back button goes back', () => {
  renderChat('bob', direct);
  fireEvent.click(screen.getByRole('button', { name: 'Back' }));
  expect(onBack).toHaveBeenCalledOnce();
  expect(onSendMessage).not.toHaveBeenCalled();
});
