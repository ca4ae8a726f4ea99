// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';
import { AddFriendDialog } from './AddFriendDialog';

afterEach(cleanup);

function renderDialog() {
  const onSend = vi.fn<(username: string) => void>();
  const onClose = vi.fn<() => void>();
  render(<AddFriendDialog onSend={onSend} onClose={onClose} />);
  return { onSend, onClose, field: screen.getByPlaceholderText('Enter username') };
}

test('the name field has the focus when the dialog opens', () => {
  const { field } = renderDialog();
  expect(document.activeElement).toBe(field);
});

const submitByEnter = (field: HTMLElement) => fireEvent.submit(field);
const submitByButton = () => fireEvent.click(screen.getByRole('button', { name: 'Send Request' }));

test.each([
  ['  ann  ', 'ann'],
  ['\tbob carol\n', 'bob carol'],
  ['', null],
  ['   ', null],
])('submitting %j sends %j', (typed, sent) => {
  for (const submit of [submitByEnter, submitByButton]) {
    cleanup();
    const { onSend, onClose, field } = renderDialog();
    fireEvent.change(field, { target: { value: typed } });
    submit(field);
    expect(onSend.mock.calls).toEqual(sent === null ? [] : [[sent]]);
    expect(onClose).not.toHaveBeenCalled();
  }
});

test('the backdrop, the close button and "Cancel" close it; the card does not', () => {
  const { onClose, onSend, field } = renderDialog();
  const card = screen.getByRole('dialog');
  fireEvent.click(card);
  fireEvent.click(field);
  expect(onClose).not.toHaveBeenCalled();

  fireEvent.click(card.parentElement as HTMLElement);
  fireEvent.click(screen.getByRole('button', { name: 'Close' }));
  fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
  expect(onClose).toHaveBeenCalledTimes(3);
  expect(onSend).not.toHaveBeenCalled();
});
