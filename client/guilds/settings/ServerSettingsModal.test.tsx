// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import type { Guild, Member } from '../../relay/protocol';
import { channel, guild, member, recordingDispatch } from '../../testing/guildTesting';
import type { GuildOperation } from '../state/guildState';
import type { MembersTabProps } from './members/MembersTab';
import type { RolesTabProps } from './roles/RolesTab';
import { ServerSettingsModal, type ServerSettingsModalProps } from './ServerSettingsModal';

// The two tabs are tested with their own components; here only what they are given counts.
const shownTabs = vi.hoisted(() => ({ roles: [] as unknown[], members: [] as unknown[] }));
vi.mock('./roles/RolesTab', () => ({
  RolesTab: (props: RolesTabProps) => {
    shownTabs.roles.push(props);
    return <p>roles of {props.guild.name}</p>;
  },
}));
vi.mock('./members/MembersTab', () => ({
  MembersTab: (props: MembersTabProps) => {
    shownTabs.members.push(props);
    return <p>{props.members.length} members</p>;
  },
}));

afterEach(() => {
  cleanup();
  shownTabs.roles.length = 0;
  shownTabs.members.length = 0;
});

const hostileName = '<img src=x onerror=alert(1)>';
const hall = guild('g1', {
  name: 'Hall',
  description: 'A place',
  systemChannelId: 7,
  channels: [
    { ...channel(7, 0, 'text'), name: 'general' },
    { ...channel('12', 1, 'text'), name: hostileName },
    { ...channel(8, 2, 'voice'), name: 'lounge' },
    { ...channel(9, 3), name: 'untyped' },
  ],
});

type Extras = Pick<ServerSettingsModalProps, 'saveOutcome' | 'onLeave'>;

function renderModal(shown: Guild = hall, members: readonly Member[] = [], extras: Extras = {}) {
  const { dispatch, sent } = recordingDispatch();
  const handlers = { dispatch, onClose: vi.fn<() => void>() };
  const view = render(<ServerSettingsModal guild={shown} members={members} {...extras} {...handlers} />);
  const redraw = (next: Guild, nextExtras: Extras = extras) => {
    view.rerender(<ServerSettingsModal guild={next} members={members} {...nextExtras} {...handlers} />);
  };
  return { ...handlers, sent, redraw };
}

const openTab = (label: string) => {
  fireEvent.click(within(screen.getByRole('navigation')).getByRole('button', { name: label }));
};
const navHeading = () => screen.getByText('VELTO SETTINGS').nextSibling?.textContent;
const nameField = () => screen.getByLabelText<HTMLInputElement>('Server Name');
const descriptionField = () => screen.getByLabelText<HTMLTextAreaElement>('Server Description');
const joinSelect = () => screen.getByLabelText<HTMLSelectElement>('User Joined');
const disc = () => screen.getByText('(Upload Disabled)').previousSibling?.textContent;
const type = (field: HTMLElement, value: string) => {
  fireEvent.change(field, { target: { value } });
};

describe('opening', () => {
  test('it opens on the overview with the guild values; only text channels are offered, names as text', () => {
    renderModal();
    expect(screen.getByRole('button', { current: 'page' }).textContent).toBe('Overview');
    expect(navHeading()).toBe('Hall');
    expect(nameField().value).toBe('Hall');
    expect(descriptionField().value).toBe('A place');
    expect(disc()).toBe('H');
    expect(joinSelect().value).toBe('7');
    expect([...joinSelect().options].map((option) => [option.value, option.text])).toEqual([
      ['disabled', 'Disabled'],
      ['7', '# general'],
      ['12', `# ${hostileName}`],
    ]);
    for (const label of ['User Left', 'User Kicked', 'User Banned']) {
      const row = screen.getByLabelText<HTMLSelectElement>(label);
      expect([row.disabled, row.value, row.options.length]).toEqual([true, 'disabled', 1]);
    }
    expect(document.querySelector('img')).toBeNull();
  });

  test('a bare guild opens with empty texts, "Disabled" and the "?" disc; a hostile name stays text', () => {
    renderModal(guild('g2', { name: hostileName }));
    expect(navHeading()).toBe(hostileName);
    type(nameField(), '');
    expect([descriptionField().value, joinSelect().value, disc()]).toEqual(['', 'disabled', '?']);
    type(nameField(), 'ünder');
    expect(disc()).toBe('Ü');
    expect(document.querySelector('img')).toBeNull();
  });
});

describe('editing the overview', () => {
  const editAll = () => {
    type(nameField(), 'New Hall');
    type(descriptionField(), 'new topic');
    fireEvent.change(joinSelect(), { target: { value: '12' } });
  };

  test('edits survive tab switches and later guild changes, and the heading waits for the save', () => {
    const { redraw } = renderModal();
    editAll();
    expect(navHeading()).toBe('Hall');
    for (const label of ['Categories', 'Roles', 'Members', 'Bans', 'Overview']) openTab(label);
    redraw({ ...hall, name: 'Renamed elsewhere', description: 'other' });

    expect(navHeading()).toBe('Renamed elsewhere');
    expect([nameField().value, descriptionField().value, joinSelect().value]).toEqual([
      'New Hall',
      'new topic',
      '12',
    ]);
  });

  test.each([
    { choice: '12', saved: { ...hall, name: 'New Hall', description: 'new topic', systemChannelId: '12' } },
    { choice: 'disabled', saved: { ...hall, name: 'New Hall', description: 'new topic', systemChannelId: undefined } },
  ])('saving with $choice updates the client copy only; the heading follows the saved record', (row) => {
    const { dispatch, sent, onClose, redraw } = renderModal();
    editAll();
    fireEvent.change(joinSelect(), { target: { value: row.choice } });
    fireEvent.click(screen.getByRole('button', { name: 'Save Changes' }));

    expect(dispatch).toHaveBeenCalledExactlyOnceWith({ type: 'updateGuild', guild: row.saved });
    const [[operation]] = dispatch.mock.calls as [[GuildOperation]];
    if (operation.type !== 'updateGuild') throw new Error(`dispatched ${operation.type}`);
    const saved = operation.guild;
    // The matcher above lets an undefined field stand for a missing one; the saved record must not.
    expect(Object.hasOwn(saved, 'systemChannelId')).toBe(row.choice !== 'disabled');
    expect(sent).toEqual([]);
    expect(onClose).not.toHaveBeenCalled();

    redraw(saved);
    expect(navHeading()).toBe('New Hall');
    expect(joinSelect().value).toBe(row.choice);
  });
});

test('the line beside "Save Changes" tells how the last save stands', () => {
  const { redraw } = renderModal();
  const line = () => screen.getByRole('status').textContent;
  const lines = (['pending', 'saved', 'localOnly', undefined] as const).map((saveOutcome) => {
    redraw(hall, { saveOutcome });
    return line();
  });
  expect(lines).toEqual(['Saving…', 'Saved', 'This change is kept on this device only.', '']);
});

test('another guild made active while open starts the settings afresh, and all they send names it', () => {
  const { dispatch, redraw } = renderModal();
  type(nameField(), 'New Hall');
  openTab('Categories');
  fireEvent.click(screen.getByRole('button', { name: 'Create Category' }));
  type(screen.getByLabelText('Category name'), 'Plans');

  const yard = guild('g2', { name: 'Yard', description: 'Outside', channels: [channel(20, 0, 'text')] });
  redraw(yard);
  expect(screen.getByRole('button', { current: 'page' }).textContent).toBe('Overview');
  expect([navHeading(), nameField().value, descriptionField().value]).toEqual(['Yard', 'Yard', 'Outside']);
  fireEvent.click(screen.getByRole('button', { name: 'Save Changes' }));

  openTab('Categories');
  expect(screen.queryByLabelText('Category name')).toBeNull();
  fireEvent.click(screen.getByRole('button', { name: 'Create Category' }));
  type(screen.getByLabelText('Category name'), 'Gates');
  fireEvent.click(screen.getByRole('button', { name: 'Create' }));

  expect(dispatch.mock.calls.map(([operation]) => operation)).toEqual([
    { type: 'updateGuild', guild: yard },
    { type: 'createCategory', guildId: 'g2', name: 'Gates' },
  ]);
});

describe('leaving and inert parts', () => {
  test('Escape leaves the settings open; the close control closes them', () => {
    const { onClose } = renderModal();
    fireEvent.keyDown(document, { key: 'Escape' });
    fireEvent.keyDown(nameField(), { key: 'Escape' });
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByRole('dialog', { name: 'Server settings' })).toBeTruthy();

    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalledOnce();
  });

  test.each(['Emojis', 'Invites', 'Bans'])('%s shows the placeholder', (label) => {
    const { dispatch, onClose } = renderModal();
    openTab(label);
    expect(screen.getByRole('button', { current: 'page' }).textContent).toBe(label);
    expect(screen.getByText('Coming Soon').nextSibling?.textContent).toBe('This setting is not yet implemented.');
    expect([dispatch.mock.calls, onClose.mock.calls]).toEqual([[], []]);
  });

  test('"Leave Server" is there only when offered, and asks through its handler', () => {
    renderModal();
    expect(screen.queryByRole('button', { name: 'Leave Server' })).toBeNull();
    cleanup();
    const onLeave = vi.fn<() => void>();
    const { dispatch, onClose } = renderModal(hall, [], { onLeave });
    fireEvent.click(screen.getByRole('button', { name: 'Leave Server' }));
    expect(onLeave).toHaveBeenCalledOnce();
    expect([dispatch.mock.calls, onClose.mock.calls]).toEqual([[], []]);
  });

  test('"Delete Server" does nothing', () => {
    const { dispatch, onClose } = renderModal();
    fireEvent.click(screen.getByRole('button', { name: 'Delete Server' }));
    expect(screen.getByRole('button', { current: 'page' }).textContent).toBe('Overview');
    expect(nameField().value).toBe('Hall');
    expect([dispatch.mock.calls, onClose.mock.calls]).toEqual([[], []]);
  });
});

test('the roles and members tabs get the current guild, the members and the dispatch, and only while shown', () => {
  const members = [member('ann', 1), member('bob', 2)];
  const { dispatch, redraw } = renderModal(hall, members);
  openTab('Roles');
  redraw({ ...hall, name: 'Later' });
  expect(screen.getByText('roles of Later')).toBeTruthy();
  expect(shownTabs.roles.at(-1)).toEqual({ guild: { ...hall, name: 'Later' }, dispatch });

  openTab('Members');
  expect(screen.queryByText(/^roles of/)).toBeNull();
  expect(screen.getByText('2 members')).toBeTruthy();
  expect(shownTabs.members.at(-1)).toEqual({ guild: { ...hall, name: 'Later' }, members, dispatch });
});
