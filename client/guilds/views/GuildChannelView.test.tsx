// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import type { Channel, GuildMessage } from '../../relay/protocol';
import { GuildChannelView, type GuildChannelViewProps } from './GuildChannelView';

vi.mock('../../ui/VirtualList', async () => ({
  VirtualList: (await import('../../testing/PlainList')).PlainList,
}));

afterEach(cleanup);

const general: Channel = { id: 1, name: 'general', position: 0 };
const posted = (id: number, sender: string, content: string): GuildMessage => ({
  id,
  sender,
  content,
  timestamp: 1_700_000_000,
});

function renderView(props: Partial<GuildChannelViewProps> = {}) {
  const actions = {
    onSendMessage: vi.fn<(text: string) => void>(),
    onInviteClick: vi.fn<() => void>(),
  };
  const all: GuildChannelViewProps = {
    channel: general,
    activeChannel: 1,
    messages: [],
    renderInvite: (content) =>
      content.includes('/invite/') ? <button type="button">View / Join Server</button> : null,
    memberList: <ul aria-label="Member list" />,
    ...actions,
    ...props,
  };
  const view = render(<GuildChannelView {...all} />);
  const redraw = (changes: Partial<GuildChannelViewProps>) => {
    view.rerender(<GuildChannelView {...all} {...changes} />);
  };
  return { ...actions, redraw };
}

const field = () => screen.getByRole<HTMLInputElement>('textbox', { name: 'Message' });
const type = (text: string) => {
  fireEvent.change(field(), { target: { value: text } });
};

test('without a channel only the placeholder shows', () => {
  renderView({ activeChannel: null });
  expect(screen.getByText('Select a channel to start chatting')).toBeTruthy();
  expect(screen.queryByRole('textbox')).toBeNull();
  expect(screen.queryByRole('complementary', { name: 'Members' })).toBeNull();
});

test('a channel says its messages are not end-to-end encrypted, right over the composer', () => {
  renderView();
  const line = screen.getByText('Messages in servers are not end-to-end encrypted.');
  expect(line.nextElementSibling).toBe(field().closest('form'));
});

describe('header', () => {
  test.each([
    { name: 'a channel with a topic', channel: { ...general, topic: 'Say hi' }, title: 'general', topic: 'Say hi' },
    { name: 'a channel without a topic', channel: general, title: 'general', topic: undefined },
    { name: 'an empty topic', channel: { ...general, topic: '' }, title: 'general', topic: undefined },
    { name: 'a channel missing from the guild', channel: undefined, title: 'channel', topic: undefined },
    {
      name: 'hostile names',
      channel: { ...general, name: '<img src=x onerror=alert(1)>', topic: '<script>alert(1)</script>' },
      title: '<img src=x onerror=alert(1)>',
      topic: '<script>alert(1)</script>',
    },
  ])('$name', ({ channel, title, topic }) => {
    renderView({ channel });
    const chat = screen.getByRole('region', { name: title });
    const header = chat.querySelector('header') ?? chat;
    expect(within(header).getByRole('heading').textContent).toBe(title);
    expect(header.querySelector('p')?.textContent).toBe(topic);
    expect(within(header).queryByRole('separator') !== null).toBe(topic !== undefined);
    expect(field().placeholder).toBe(`Message #${title}`);
    expect(document.querySelector('img, script')).toBeNull();
  });
});

describe('composer', () => {
  const submitters: [string, () => void][] = [
    ['the button', () => fireEvent.click(screen.getByRole('button', { name: 'Send' }))],
    ['Enter', () => fireEvent.submit(field())],
  ];

  test.each(submitters)('%s sends the text trimmed and clears the field', (_, submit) => {
    const { onSendMessage } = renderView();
    type('  hello there \n');
    submit();
    expect(onSendMessage).toHaveBeenCalledExactlyOnceWith('hello there');
    expect(field().value).toBe('');
  });

  test.each(submitters)('%s refuses blank text and leaves it', (_, submit) => {
    const { onSendMessage } = renderView();
    for (const blank of ['', ' \t ']) {
      type(blank);
      submit();
      expect(field().value).toBe(blank);
    }
    expect(onSendMessage).not.toHaveBeenCalled();
  });

  test('the text survives a change of channel, even through no channel at all', () => {
    const { redraw } = renderView();
    type('draft');
    redraw({ activeChannel: null, channel: undefined });
    redraw({ activeChannel: 'x7', channel: { id: 'x7', name: 'other', position: 0 } });
    expect(field().placeholder).toBe('Message #other');
    expect(field().value).toBe('draft');
  });
});

test('messages show in order as text, with their initial, time and invite card', () => {
  renderView({
    messages: [
      posted(1, 'émile', 'hi'),
      posted(2, '', 'from nobody'),
      posted(3, '<b>eve</b>', 'join https://velto.example/invite/abc123 <i>now</i>'),
    ],
  });
  const rows = screen.getAllByTestId('row');
  const disc = (row: HTMLElement) => row.querySelector('[aria-hidden="true"]')?.textContent;
  expect(rows.map(disc)).toEqual(['É', '', '<']);
  expect(rows.map((row) => row.querySelector('p')?.textContent)).toEqual([
    'hi',
    'from nobody',
    'join https://velto.example/invite/abc123 <i>now</i>',
  ]);
  expect(rows.map((row) => row.querySelector('time')?.textContent)).toEqual(
    Array(3).fill(new Date(1_700_000_000_000).toLocaleTimeString()),
  );
  expect(rows.map((row) => within(row).queryByRole('button', { name: 'View / Join Server' }) !== null)).toEqual([
    false,
    false,
    true,
  ]);
  expect(document.querySelector('b, i')).toBeNull();
});

test('the member column holds the member list and its plus invites people', () => {
  const { onInviteClick } = renderView();
  const members = screen.getByRole('complementary', { name: 'Members' });
  expect(within(members).getByRole('list', { name: 'Member list' })).toBeTruthy();
  fireEvent.click(within(members).getByTitle('Invite People'));
  expect(onInviteClick).toHaveBeenCalledOnce();
});
