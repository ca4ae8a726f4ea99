// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, expect, test, vi } from 'vitest';
import type { Guild, Member, Role } from '../../../relay/protocol';
import { guild, member, recordingDispatch } from '../../../testing/guildTesting';
import { MembersTab } from './MembersTab';

// happy-dom lays nothing out: a 600 px viewport of 50 px rows, as a browser would measure them.
beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(600);
  vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockReturnValue(50);
});
afterEach(cleanup);

const role = (id: Role['id'], name: string): Role => ({ id, name, color: '#5865f2', position: 0 });
const roles = [role(1, 'Crew'), role('2', 'Guest'), role(3, 'Mods')];
const hall = guild('g1', { roles });
const ann = member('Ann', 42, { roles: ['3'] });
const everyone = [member('bob', 7), ann, member('dan', 'u-9')];

function renderTab(members: readonly Member[] = everyone, shown: Guild = hall) {
  const { dispatch, sent } = recordingDispatch();
  render(<MembersTab guild={shown} members={members} dispatch={dispatch} />);
  return sent;
}

const header = (name: string) => screen.getByText(name).closest('button') as HTMLButtonElement;
/** Each listed header as drawn: the initial on its disc, then the name. */
const names = () => screen.queryAllByRole('button', { expanded: false }).map((entry) => entry.textContent);
/** The role boxes of the open panel, as "name ticked". */
const boxes = () =>
  screen.getAllByRole('checkbox').map((box) => `${box.textContent} ${String(box.getAttribute('aria-checked'))}`);
const tick = (name: string) => {
  fireEvent.click(screen.getByRole('checkbox', { name }));
};

test.each([
  ['', ['Bbob', 'AAnn', 'Ddan'], '3 Members'],
  ['AN', ['AAnn', 'Ddan'], '2 Members'],
  ['BOB', ['Bbob'], '1 Members'],
  ['zed', [], '0 Members'],
])('search %j lists %j in list order', (search, listed, count) => {
  renderTab();
  fireEvent.change(screen.getByPlaceholderText('Search for a specific user...'), { target: { value: search } });
  expect(names()).toEqual(listed);
  expect(screen.getByText(count)).toBeTruthy();
});

test('collapsing or opening another member discards ticks', () => {
  renderTab();
  fireEvent.click(header('Ann'));
  expect(boxes()).toEqual(['Crew false', 'Guest false', 'Mods true']);
  tick('Crew');
  tick('Mods');
  expect(boxes()).toEqual(['Crew true', 'Guest false', 'Mods false']);

  fireEvent.click(header('Ann'));
  expect(screen.queryAllByRole('checkbox')).toEqual([]);
  fireEvent.click(header('Ann'));
  expect(boxes()).toEqual(['Crew false', 'Guest false', 'Mods true']);

  tick('Guest');
  fireEvent.click(header('dan'));
  expect(header('Ann').getAttribute('aria-expanded')).toBe('false');
  fireEvent.click(header('Ann'));
  expect(boxes()).toEqual(['Crew false', 'Guest false', 'Mods true']);
});

test('Save sends one request per change with the role id as text, then shows what the relay holds', () => {
  const sent = renderTab();
  fireEvent.click(header('Ann'));
  const save = () => {
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
  };
  save();
  tick('Guest');
  tick('Guest');
  save();
  expect(sent).toEqual([]);

  tick('Crew');
  tick('Guest');
  tick('Mods');
  save();
  expect(sent).toEqual([
    { type: 'ADD_MEMBER_ROLE', guildId: 'g1', targetUserId: 42, roleId: '1' },
    { type: 'ADD_MEMBER_ROLE', guildId: 'g1', targetUserId: 42, roleId: '2' },
    { type: 'REMOVE_MEMBER_ROLE', guildId: 'g1', targetUserId: 42, roleId: '3' },
  ]);
  expect(boxes()).toEqual(['Crew false', 'Guest false', 'Mods true']);
});

test('a guild without roles offers none', () => {
  renderTab(everyone, guild('g1'));
  fireEvent.click(header('bob'));
  expect(screen.getByText('No roles available')).toBeTruthy();
  expect(screen.queryAllByRole('checkbox')).toEqual([]);
});

test('hostile names and colours stay text and style values', () => {
  const evil: Role = { id: 'e', name: '<b>role</b>', color: 'red;background:url(x)', position: 0 };
  renderTab([member('<img src=x onerror=alert(1)>', 1, { roles: ['e'] })], guild('g1', { roles: [evil] }));
  fireEvent.click(header('<img src=x onerror=alert(1)>'));
  expect(within(screen.getByRole('checkbox')).getByText('<b>role</b>')).toBeTruthy();
  expect(document.querySelector('img, b, [style*="url"]')).toBeNull();
});
