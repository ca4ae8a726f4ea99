// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import type { Guild } from '../../relay/protocol';
import { channel, guild, recordingDispatch } from '../../testing/guildTesting';
import { ServerSettingsModal } from './ServerSettingsModal';

afterEach(cleanup);

const hostileName = '<img src=x onerror=alert(1)>';
const general = { ...channel(1, 0, 'text'), name: 'general' };
const lounge = { ...channel(2, 1, 'voice'), name: hostileName };
const flat = guild('g1', { channels: [general, lounge] });
const sorted = guild('g1', {
  channels: [general, lounge],
  categories: [
    { id: 5, name: hostileName, channels: [lounge, general] },
    { id: 'c6', name: 'Empty' },
  ],
});

function renderBoard(shown: Guild) {
  const { dispatch, sent } = recordingDispatch();
  const handlers = { dispatch, onClose: vi.fn<() => void>() };
  const view = render(<ServerSettingsModal guild={shown} members={[]} {...handlers} />);
  fireEvent.click(within(screen.getByRole('navigation')).getByRole('button', { name: 'Categories' }));
  const redraw = (next: Guild) => {
    view.rerender(<ServerSettingsModal guild={next} members={[]} {...handlers} />);
  };
  return { ...handlers, sent, redraw };
}

/** Each column's heading, its cards (or its empty line) and whether it can be deleted, as drawn. */
const drawnColumns = () =>
  screen.queryAllByRole('region').map((column) => [
    within(column).getByRole('heading').textContent,
    within(column)
      .queryAllByRole('listitem')
      .map((card) => card.textContent),
    within(column).queryByText('No channels') !== null,
    within(column).queryByTitle('Delete Category') !== null,
  ]);

const nameInput = () => screen.getByPlaceholderText<HTMLInputElement>('CATEGORY NAME');
const openForm = () => {
  fireEvent.click(screen.getByRole('button', { name: 'Create Category' }));
};

describe('the board', () => {
  test.each([
    { name: 'no categories field', shown: flat, drawn: [['Uncategorized', ['general', hostileName], false, false]] },
    {
      name: 'an empty list: the channels stay in the stand-in column',
      shown: { ...flat, categories: [] },
      drawn: [['Uncategorized', ['general', hostileName], false, false]],
    },
    {
      name: 'a list; names as text',
      shown: sorted,
      drawn: [
        [hostileName, [hostileName, 'general'], false, true],
        ['Empty', [], true, true],
      ],
    },
  ])('$name', ({ shown, drawn }) => {
    renderBoard(shown);
    expect(screen.getByText('Saved').previousSibling?.textContent).toBe('✔');
    expect(drawnColumns()).toEqual(drawn);
    expect(screen.getByRole('button', { name: 'Create Category' })).toBeTruthy();
    expect(document.querySelector('img')).toBeNull();
  });

  test('it follows the guild record: the stand-in column keeps what no category holds, and goes once all are held', () => {
    const { redraw } = renderBoard(flat);
    redraw({ ...flat, categories: [{ id: 7, name: 'New', channels: [lounge] }] });
    expect(drawnColumns()).toEqual([
      ['Uncategorized', ['general'], false, false],
      ['New', [hostileName], false, true],
    ]);
    redraw({ ...flat, categories: [{ id: 7, name: 'New', channels: [lounge, general] }] });
    expect(drawnColumns()).toEqual([['New', [hostileName, 'general'], false, true]]);
  });

  test('deleting asks nothing and sends the id as the record has it; footer buttons do nothing', () => {
    const { dispatch, sent } = renderBoard(sorted);
    for (const footer of screen.getAllByRole('button', { name: 'Add Channel' })) fireEvent.click(footer);
    expect(dispatch).not.toHaveBeenCalled();

    for (const remove of screen.getAllByTitle('Delete Category')) fireEvent.click(remove);
    expect(sent).toEqual([
      { type: 'DELETE_CATEGORY', guildId: 'g1', categoryId: 5 },
      { type: 'DELETE_CATEGORY', guildId: 'g1', categoryId: 'c6' },
    ]);
    expect(drawnColumns()).toHaveLength(2);
  });
});

describe('creating a category', () => {
  const byEnter = () => fireEvent.keyDown(nameInput(), { key: 'Enter' });
  const byButton = () => fireEvent.click(screen.getByRole('button', { name: 'Create' }));

  test.each([
    ['  Music  ', 'Music'],
    [hostileName, hostileName],
    ['', null],
    [' \t ', null],
  ])('%j creates %j', (typed, created) => {
    for (const create of [byEnter, byButton]) {
      cleanup();
      const { dispatch, sent } = renderBoard(flat);
      openForm();
      expect(document.activeElement).toBe(nameInput());
      fireEvent.change(nameInput(), { target: { value: typed } });
      create();

      if (created === null) {
        expect(dispatch).not.toHaveBeenCalled();
        expect(nameInput().value).toBe(typed);
      } else {
        expect(sent).toEqual([{ type: 'CREATE_CATEGORY', guildId: 'g1', name: created }]);
        expect(screen.queryByPlaceholderText('CATEGORY NAME')).toBeNull();
        openForm();
        expect(nameInput().value).toBe('');
      }
    }
  });

  test('the typed name and the open form survive "Cancel" and tab switches', () => {
    const { dispatch } = renderBoard(flat);
    openForm();
    fireEvent.change(nameInput(), { target: { value: 'Draft' } });
    fireEvent.click(within(screen.getByRole('navigation')).getByRole('button', { name: 'Overview' }));
    fireEvent.click(within(screen.getByRole('navigation')).getByRole('button', { name: 'Categories' }));
    expect(nameInput().value).toBe('Draft');

    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByPlaceholderText('CATEGORY NAME')).toBeNull();
    openForm();
    expect(nameInput().value).toBe('Draft');
    expect(dispatch).not.toHaveBeenCalled();
  });
});
