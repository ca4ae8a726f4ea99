// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { Guild, Id, Member, Role } from '../../relay/protocol';
import { member } from '../../testing/guildTesting';
import { MemberList, type MemberListProps } from './MemberList';

// happy-dom lays nothing out: a 400 px viewport of 40 px rows, as a browser would measure them.
beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(400);
  vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockReturnValue(40);
});
afterEach(cleanup);

const crew: Role = { id: '1', name: 'Crew', color: '#ff0000', position: 2, hoist: true };
const guest: Role = { id: 2, name: 'Guest', color: '#00ff00', position: 1 };
const guild: Guild = { id: 'g', name: 'G', roles: [crew, guest] };
const ann = member('ann', 11, { online: true, roles: [1], role: 'owner' });
const bob = member('bob', 'u-12', { online: false });
const everyone = [ann, bob];

function renderList(props: Partial<MemberListProps> = {}) {
  const actions = {
    onMemberClick: vi.fn<(m: Member) => void>(),
    onAddRole: vi.fn<(userId: Id, roleId: Id) => void>(),
    onRemoveRole: vi.fn<(userId: Id, roleId: Id) => void>(),
  };
  render(<MemberList members={everyone} guild={guild} currentUserRole="owner" {...actions} {...props} />);
  return actions;
}

const row = (name: string) => screen.getByText(name).closest('button') as HTMLButtonElement;
/** A right click at (x, y); true when the platform's own menu would still show. */
const rightClick = (name: string, x = 30, y = 40) => fireEvent.contextMenu(row(name), { clientX: x, clientY: y });
const menu = () => screen.queryByRole('menu');
const marks = () =>
  screen
    .getAllByRole('menuitemcheckbox')
    .map((item) => `${item.textContent} ${String(item.getAttribute('aria-checked'))}`);

describe('rows', () => {
  test('groups, headers with counts, role lines, presence and colours', () => {
    renderList();
    expect(screen.getByText('CREW — 1')).toBeTruthy();
    expect(screen.getByText('OFFLINE — 1')).toBeTruthy();
    expect(within(row('ann')).getByText('Crew')).toBeTruthy();
    expect(screen.getByText('ann').style.color).toBe('#ff0000');
    expect(screen.getByText('bob').className).toContain('text-member-muted');
    expect(row('bob').querySelector('.opacity-50')?.textContent).toBe('B');
    expect(row('bob').querySelector('[data-presence]')?.getAttribute('data-presence')).toBe('offline');
  });

  test('a primary click hands over the whole member record', () => {
    const { onMemberClick } = renderList();
    fireEvent.click(row('bob'));
    expect(onMemberClick).toHaveBeenCalledExactlyOnceWith(bob);
  });

  test('hostile names and colours stay text and style values', () => {
    const evil: Role = { id: 'e', name: '<img src=x onerror=alert(1)>', color: 'red;background:url(x)', position: 9 };
    const names = ['<b>bold</b>', '', 'x'.repeat(5000)];
    renderList({
      guild: { id: 'g', name: 'G', roles: [evil] },
      members: names.map((name, i) => member(name, i, { online: true, roles: ['e'] })),
    });
    expect(document.querySelector('b, img')).toBeNull();
    expect(screen.getByText('<b>bold</b>')).toBeTruthy();
    expect(screen.getAllByText(evil.name)).toHaveLength(3);
    expect(screen.getAllByText('?')).toHaveLength(1);
    rightClick('<b>bold</b>');
    expect(document.querySelector('img, [style*="url"]')).toBeNull();
  });

  test('of thousands of members only those near the viewport are in the document', () => {
    const many = Array.from({ length: 5000 }, (_, i) => member(`m${String(i)}`, i, { online: true }));
    renderList({ members: many });
    expect(screen.getByText('ONLINE — 5000')).toBeTruthy();
    expect(screen.getByText('m0')).toBeTruthy();
    expect(screen.queryByText('m4999')).toBeNull();
    expect(screen.getAllByRole('button').length).toBeLessThan(50);
  });
});

describe('role menu', () => {
  test.each([
    [undefined, false],
    ['member', false],
    ['Owner', false],
    ['ADMIN', false],
    ['owner', true],
    ['admin', true],
    ['moderator', true],
  ])('rank %s: menu %s, never the platform menu', (currentUserRole, opens) => {
    renderList({ currentUserRole });
    expect(rightClick('ann', 30, 40)).toBe(false);
    expect(menu() !== null).toBe(opens);
    if (opens) expect([menu()?.style.left, menu()?.style.top]).toEqual(['30px', '40px']);
  });

  test.each([
    ['a held role (number id on the member, text on the guild) is removed', 'Crew', 'remove', '1'],
    ['an unheld role is added', 'Guest', 'add', 2],
  ])('%s, with the member’s own id; the list waits for the relay', (_, roleName, change, roleId) => {
    const { onAddRole, onRemoveRole } = renderList();
    const windowClicks = vi.fn();
    window.addEventListener('click', windowClicks);
    rightClick('ann');
    expect(marks()).toEqual(['Crew✓ true', 'Guest false']);

    fireEvent.click(screen.getByRole('menuitemcheckbox', { name: roleName }));
    window.removeEventListener('click', windowClicks);
    expect(onRemoveRole.mock.calls).toEqual(change === 'remove' ? [[11, roleId]] : []);
    expect(onAddRole.mock.calls).toEqual(change === 'add' ? [[11, roleId]] : []);
    expect(windowClicks).not.toHaveBeenCalled();
    expect(menu()).toBeNull();
    expect(within(row('ann')).getByText('Crew')).toBeTruthy();
  });

  test('a right click on another row moves the menu there; any other click closes it', () => {
    const { onMemberClick } = renderList();
    rightClick('ann', 5, 6);
    rightClick('bob', 70, 80);
    expect([menu()?.style.left, menu()?.style.top]).toEqual(['70px', '80px']);
    expect(marks()).toEqual(['Crew false', 'Guest false']);

    fireEvent.click(screen.getByText('Manage Roles'));
    expect(menu()).toBeNull();
    rightClick('bob');
    fireEvent.click(document.body);
    expect(menu()).toBeNull();
    expect(onMemberClick).not.toHaveBeenCalled();
  });

  test.each([
    ['an empty roles list shows only the heading', { id: 'g', name: 'G', roles: [] }, true],
    ['no roles list shows nothing', { id: 'g', name: 'G' }, false],
    ['no guild shows nothing', undefined, false],
  ])('%s', (_, target: Guild | undefined, drawn) => {
    renderList({ guild: target });
    expect(rightClick('ann')).toBe(false);
    expect(menu()?.textContent ?? null).toBe(drawn ? 'Manage Roles' : null);
  });
});
