// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { askText } from '../../platform/dialogs';
import type { Guild, Id } from '../../relay/protocol';
import { channel, guild, stateWith } from '../../testing/guildTesting';
import { type SidebarCategory, sidebarCategories } from '../state/selectors';
import { GuildSidebar, type GuildSidebarProps } from './GuildSidebar';

vi.mock('../../platform/dialogs', () => ({ askText: vi.fn() }));

beforeEach(() => {
  vi.mocked(askText).mockReset();
});
afterEach(cleanup);

const general = { ...channel('10', 0), name: 'general' };
const lounge = { ...channel(11, 1, 'voice'), name: 'lounge' };
const hostile = { ...channel('12', 2), name: '<img src=x onerror=alert(1)>' };
const flatGuild = guild('g1', { name: 'Hall', channels: [general, lounge, hostile] });
const categorisedGuild = guild('g1', {
  name: 'Hall',
  channels: [general, lounge, hostile],
  categories: [{ id: 3, name: '<b>Lobby</b>', channels: [hostile, general] }],
});

function renderSidebar(shown: Guild | undefined, props: Partial<GuildSidebarProps> = {}) {
  const actions = {
    onSelectChannel: vi.fn<(channelId: Id) => void>(),
    onCreateChannel: vi.fn<(category: SidebarCategory, answer: string) => void>(),
    onOpenSettings: vi.fn<() => void>(),
  };
  const state = stateWith({ guilds: shown === undefined ? [] : [shown], activeGuild: 'g1' });
  render(
    <GuildSidebar guild={shown} categories={sidebarCategories(state)} activeChannel={null} {...actions} {...props} />,
  );
  return actions;
}

/** Each category's heading with the names of its rows, as drawn. */
const drawnCategories = () =>
  screen.getAllByRole('region').map((section) => [
    within(section).getByRole('heading').textContent,
    within(section)
      .queryAllByRole('listitem')
      .map((row) => row.textContent),
  ]);

describe('categories', () => {
  test.each([
    {
      name: 'a guild without categories shows the text and voice pair from its flat list',
      guild: flatGuild,
      drawn: [
        ['Text Channels', ['general', hostile.name]],
        ['Voice Channels', ['lounge']],
      ],
    },
    {
      name: 'a guild with categories shows the channels none holds first, then each with its own; names are text',
      guild: categorisedGuild,
      drawn: [
        ['Text Channels', []],
        ['Voice Channels', ['lounge']],
        ['<b>Lobby</b>', [hostile.name, 'general']],
      ],
    },
    {
      name: 'a guild missing from the list shows the empty pair',
      guild: undefined,
      drawn: [
        ['Text Channels', []],
        ['Voice Channels', []],
      ],
    },
  ])('$name', ({ guild: shown, drawn }) => {
    renderSidebar(shown);
    expect(drawnCategories()).toEqual(drawn);
    expect(document.querySelector('b, img')).toBeNull();
  });

  test('the active row is marked whatever form its id takes, and a row chooses its channel', () => {
    const { onSelectChannel } = renderSidebar(flatGuild, { activeChannel: 10 });
    const current = screen.getAllByRole('button', { current: 'page' });
    expect(current.map((row) => row.textContent)).toEqual(['general']);

    fireEvent.click(screen.getByRole('button', { name: 'lounge' }));
    expect(onSelectChannel).toHaveBeenCalledExactlyOnceWith(11);
  });
});

describe('create-channel prompt', () => {
  test.each([
    ['a name', 'music', ['music']],
    ['blanks, sent as typed for the state to trim', '  ', ['  ']],
    ['an empty answer', '', []],
    ['a cancelled prompt', null, []],
  ])('%s creates %j', (_, answer, created) => {
    vi.mocked(askText).mockReturnValue(answer);
    const { onCreateChannel } = renderSidebar(flatGuild);
    const voice = screen.getByRole('region', { name: 'Voice Channels' });
    fireEvent.click(within(voice).getByTitle('Create Channel'));

    expect(askText).toHaveBeenCalledExactlyOnceWith('Create channel in Voice Channels:');
    expect(onCreateChannel.mock.calls.map(([category, name]) => [category.id, name])).toEqual(
      created.map((name) => ['voice-channels', name]),
    );
  });
});

describe('banner', () => {
  const banner = () => screen.getByRole('button', { name: 'Server settings' });

  test('shows the guild name as text and opens the settings; without a guild, no name', () => {
    const { onOpenSettings } = renderSidebar(guild('g1', { name: '<script>x</script>' }));
    expect(banner().textContent).toBe('<script>x</script>');
    expect(document.querySelector('script')).toBeNull();
    fireEvent.click(banner());
    expect(onOpenSettings).toHaveBeenCalledOnce();

    cleanup();
    renderSidebar(undefined);
    expect(banner().textContent).toBe('');
    expect(banner().className).toContain('bg-linear-to-br');
  });

  test.each([
    ['https://cdn.example/b.png', 'https://cdn.example/b.png'],
    ['http://cdn.example/a b.png', 'http://cdn.example/a%20b.png'],
    ['javascript:alert(1)', undefined],
    ['data:image/svg+xml,<svg onload=alert(1)>', undefined],
    ['https://x/a"); background:url(javascript:alert(1))', 'https://x/a%22);%20background:url(javascript:alert(1))'],
    ['/relative.png', undefined],
    [undefined, undefined],
  ])('banner %j loads %j', (address, loaded) => {
    renderSidebar(guild('g1', { name: 'Hall', banner: address }));
    expect(document.querySelector('img')?.getAttribute('src')).toBe(loaded);
    expect(banner().className.includes('bg-linear-to-br')).toBe(loaded === undefined);
    expect(banner().getAttribute('style')).toBeNull();
  });
});
