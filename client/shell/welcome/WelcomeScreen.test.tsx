// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, test, vi } from 'vitest';
import { WelcomeCard } from './WelcomeCard';
import { WelcomeScreen } from './WelcomeScreen';

afterEach(cleanup);

test('pressing the support card changes nothing', () => {
  const { container } = render(<WelcomeScreen />);
  const before = container.innerHTML;
  fireEvent.click(screen.getByRole('button', { name: /Go to the support server!/ }));
  expect(container.innerHTML).toBe(before);
  expect(screen.getByText('You can get help and give us feedback on the platform!')).toBeDefined();
});

test('the glyphs are out of the way of pointer and reader', () => {
  const { container } = render(<WelcomeScreen />);
  const layer = container.querySelector('[aria-hidden]');
  expect(layer?.textContent).toBe('❄️🎄⛄🎁');
  expect(layer?.classList.contains('pointer-events-none')).toBe(true);
});

test('a card with an action runs it when pressed', () => {
  const onClick = vi.fn<() => void>();
  render(<WelcomeCard icon={null} title="Title" description="Description" onClick={onClick} />);
  fireEvent.click(screen.getByRole('button', { name: /Title/ }));
  expect(onClick).toHaveBeenCalledOnce();
});
