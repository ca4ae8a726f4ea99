// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { askConfirm } from '../../../platform/dialogs';
import type { Guild, Role } from '../../../relay/protocol';
import { guild, recordingDispatch } from '../../../testing/guildTesting';
import { RolesTab } from './RolesTab';

vi.mock('../../../platform/dialogs', () => ({ askConfirm: vi.fn() }));

beforeEach(() => {
  vi.mocked(askConfirm).mockReset();
});
afterEach(cleanup);

const crew: Role = { id: 1, name: 'Crew', color: '#ff0000', hoist: 1, position: 2 };
const guest: Role = { id: '2', name: 'Guest', color: 'red', hoist: true, position: 1 };
const hostile: Role = { id: 3, name: '<img src=x onerror=alert(1)>', color: 'red;background:url(x)', position: 0 };
const hall = guild('g1', { roles: [crew, guest, hostile] });

function renderTab(shown: Guild = hall) {
  const { dispatch, sent } = recordingDispatch();
  render(<RolesTab guild={shown} dispatch={dispatch} />);
  return sent;
}

const row = (name: string) => screen.getByText(name).closest('li') as HTMLElement;
const button = (name: string) => screen.getByRole('button', { name });
const type = (label: string, value: string) => {
  fireEvent.change(screen.getByLabelText(label), { target: { value } });
};

test('rows show names and colours as given, and the tag only for hoist exactly 1', () => {
  renderTab();
  expect(screen.getAllByRole('listitem').map((item) => item.textContent)).toEqual([
    'CrewHoistedEdit',
    'GuestEdit',
    `${hostile.name}Edit`,
  ]);
  expect(screen.getByText('Crew').style.color).toBe('#ff0000');
  expect(document.querySelector('img, [style*="url"]')).toBeNull();
  cleanup();
  renderTab(guild('g1'));
  expect(screen.queryAllByRole('listitem')).toEqual([]);
});

test('creating: blank is ignored, Cancel keeps the text, Create sends the trimmed name and closes', () => {
  const sent = renderTab();
  fireEvent.click(button('Create Role'));
  expect(document.activeElement).toBe(screen.getByPlaceholderText('New Role Name'));

  type('New role name', '   ');
  fireEvent.click(button('Create'));
  expect(sent).toEqual([]);
  expect(screen.getByPlaceholderText('New Role Name')).toBeTruthy();

  type('New role name', '  Mods ');
  fireEvent.keyDown(screen.getByLabelText('New role name'), { key: 'Enter' });
  fireEvent.click(button('Cancel'));
  expect(screen.queryByPlaceholderText('New Role Name')).toBeNull();
  fireEvent.click(button('Create Role'));
  expect(screen.getByLabelText<HTMLInputElement>('New role name').value).toBe('  Mods ');
  expect(sent).toEqual([]);

  fireEvent.click(button('Create'));
  expect(sent).toEqual([{ type: 'CREATE_ROLE', guildId: 'g1', name: 'Mods' }]);
  expect(screen.queryByPlaceholderText('New Role Name')).toBeNull();
  expect(screen.queryByText('Mods')).toBeNull();
});

test.each([
  [true, [{ type: 'DELETE_ROLE', guildId: 'g1', roleId: '2' }]],
  [false, []],
])('delete confirmed %s', (accepted, requests) => {
  vi.mocked(askConfirm).mockReturnValue(accepted);
  const sent = renderTab();
  fireEvent.click(within(row('Guest')).getByRole('button', { name: 'Delete role' }));
  expect(vi.mocked(askConfirm).mock.calls).toEqual([['Are you sure you want to delete this role?']]);
  expect(sent).toEqual(requests);
});

describe('role editor', () => {
  const openEditor = (name: string) => {
    fireEvent.click(within(row(name)).getByRole('button', { name: 'Edit' }));
    return screen.getByRole('dialog');
  };
  const picker = () => screen.getByLabelText<HTMLInputElement>('Pick role color');
  const colorText = () => screen.getByLabelText<HTMLInputElement>('Role Color');
  const hoistSwitch = () => screen.getByRole('switch', { name: 'Display separately' });

  test('title follows the name; colour text and picker follow each other; bad text shows black', () => {
    renderTab();
    const title = within(openEditor('Guest')).getByRole('heading');
    expect(title.textContent).toBe('Edit Role: Guest');
    type('Role Name', '<b>x</b>');
    expect(title.textContent).toBe('Edit Role: <b>x</b>');
    expect(document.querySelector('b')).toBeNull();

    expect([colorText().value, picker().value]).toEqual(['red', '#000000']);
    type('Role Color', '#12AB34');
    expect(picker().value).toBe('#12ab34');
    fireEvent.input(picker(), { target: { value: '#00ff00' } });
    expect(colorText().value).toBe('#00ff00');
  });

  test.each([
    ['Crew', true],
    ['Guest', true],
    [hostile.name, false],
  ])('the switch of %s starts %s and flips', (name, on) => {
    renderTab();
    openEditor(name);
    expect(hoistSwitch().getAttribute('aria-checked')).toBe(String(on));
    fireEvent.click(hoistSwitch());
    expect(hoistSwitch().getAttribute('aria-checked')).toBe(String(!on));
  });

  test('only its buttons close it: Cancel sends nothing, Save sends the working copy', () => {
    const sent = renderTab();
    const dialog = openEditor('Guest');
    fireEvent.click(dialog.parentElement as HTMLElement);
    fireEvent.keyDown(dialog, { key: 'Escape' });
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.getByRole('dialog')).toBeTruthy();

    type('Role Name', ' Lost ');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(sent).toEqual([]);

    openEditor('Guest');
    expect(screen.getByLabelText<HTMLInputElement>('Role Name').value).toBe('Guest');
    type('Role Name', ' Guests ');
    type('Role Color', 'blue');
    fireEvent.click(hoistSwitch());
    fireEvent.click(hoistSwitch());
    fireEvent.click(button('Save Changes'));
    expect(sent).toEqual([
      { type: 'UPDATE_ROLE', guildId: 'g1', roleId: '2', name: ' Guests ', color: 'blue', hoist: 1, position: 1 },
    ]);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
