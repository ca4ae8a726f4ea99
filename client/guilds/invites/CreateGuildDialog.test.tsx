// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';
import { CreateGuildDialog } from './CreateGuildDialog';

afterEach(cleanup);

function renderDialog() {
  const onCreate = vi.fn<(name: string) => void>();
  const onClose = vi.fn<() => void>();
  render(<CreateGuildDialog onCreate={onCreate} onClose={onClose} />);
  return {
    onCreate,
    onClose,
    field: screen.getByLabelText('Server Name'),
    createButton: screen.getByRole('button', { name: 'Create' }),
  };
}

test('it opens empty, titled, with the name field focused', () => {
  const { field } = renderDialog();
  expect(screen.getByRole('dialog', { name: 'Create a server' })).toBeTruthy();
  expect(screen.getByText('Acceptable Use Policy').parentElement?.textContent).toBe(
    'By creating this server, you agree to the Acceptable Use Policy',
  );
  expect(field).toHaveProperty('value', '');
  expect(field.getAttribute('placeholder')).toBe('Enter server name');
  expect(document.activeElement).toBe(field);
});

const createByEnter = (field: HTMLElement) => fireEvent.keyDown(field, { key: 'Enter' });
const createByButton = () => fireEvent.click(screen.getByRole('button', { name: 'Create' }));

test.each([
  ['  Cats  ', 'Cats'],
  ['\tcat club\n', 'cat club'],
  ['', null],
  ['   ', null],
  ['\t\n', null],
])('creating with %j calls onCreate with %j', (typed, created) => {
  for (const create of [createByEnter, createByButton]) {
    cleanup();
    const { onCreate, onClose, field, createButton } = renderDialog();
    fireEvent.change(field, { target: { value: typed } });
    expect(createButton).toHaveProperty('disabled', created === null);
    create(field);
    expect(onCreate.mock.calls).toEqual(created === null ? [] : [[created]]);
    expect(onClose).not.toHaveBeenCalled();
  }
});

test('other keys in the field create nothing', () => {
  const { onCreate, field } = renderDialog();
  fireEvent.change(field, { target: { value: 'Cats' } });
  fireEvent.keyDown(field, { key: 'a' });
  fireEvent.keyDown(field, { key: 'Enter', isComposing: true });
  expect(onCreate).not.toHaveBeenCalled();
});

test('the backdrop, the close button and "Cancel" close it; the card does not', () => {
  const { onClose, onCreate, field } = renderDialog();
  const card = screen.getByRole('dialog');
  fireEvent.click(card);
  fireEvent.click(field);
  fireEvent.click(screen.getByText('Acceptable Use Policy'));
  expect(onClose).not.toHaveBeenCalled();

  fireEvent.click(card.parentElement as HTMLElement);
  fireEvent.click(screen.getByRole('button', { name: 'Close' }));
  fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
  expect(onClose).toHaveBeenCalledTimes(3);
  expect(onCreate).not.toHaveBeenCalled();
});
