// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, expect, test, vi } from 'vitest';
import { captureConsoleLines } from '../testing/consoleLines';
import type { AuthSubmission } from './authSubmission';
import { initCrypto, loadKeys } from './crypto';
import { freshKeyStores } from '../testing/testStores';
import { LoginScreen } from './LoginScreen';
import { StoresContext } from './storesContext';

let stores: Awaited<ReturnType<typeof freshKeyStores>>;
let onLogin: ReturnType<typeof vi.fn<(submission: AuthSubmission) => void>>;

beforeAll(initCrypto);
beforeEach(async () => {
  captureConsoleLines();
  stores = await freshKeyStores();
  onLogin = vi.fn();
  render(
    <StoresContext value={stores}>
      <LoginScreen onLogin={onLogin} />
    </StoresContext>,
  );
});
afterEach(cleanup);

const field = (label: 'Username' | 'Password') => screen.getByLabelText<HTMLInputElement>(label);
const type = (label: 'Username' | 'Password', value: string) => {
  fireEvent.change(field(label), { target: { value } });
};
const press = (name: string) => {
  fireEvent.click(screen.getByRole('button', { name }));
};

test('starts empty in login mode; the mode switch changes the words and keeps what was typed', () => {
  expect([field('Username').value, field('Password').value]).toEqual(['', '']);
  expect(field('Password').type).toBe('password');
  expect(screen.getByText('Need an account?')).toBeDefined();

  type('Username', '<b>ada</b> 🦊');
  type('Password', '  ');
  press('Register');
  expect(screen.getByRole('heading').textContent).toBe('Welcome back!');
  expect(screen.getByText('Already have an account?')).toBeDefined();
  expect(screen.queryByRole('button', { name: 'Log In' })).toBeNull();

  press('Login');
  expect(screen.getByText('Need an account?')).toBeDefined();
  expect([field('Username').value, field('Password').value]).toEqual(['<b>ada</b> 🦊', '  ']);
  // Typed markup stays text.
  expect(document.querySelector('b')).toBeNull();
});

test('a login hands over the fields exactly as typed', () => {
  type('Username', ' ada ');
  type('Password', 'pw');
  press('Log In');
  expect(onLogin).toHaveBeenCalledExactlyOnceWith(
    expect.objectContaining({ isRegister: false, username: ' ada ', password: 'pw' }),
  );
});

test('a registration hands over the new public key, which is now stored', () => {
  press('Register');
  type('Username', 'ada');
  type('Password', 'pw');
  // Now the submit button; the mode switch reads "Login".
  press('Register');
  expect(onLogin).toHaveBeenCalledOnce();
  expect(onLogin.mock.calls[0]?.[0]).toMatchObject({ isRegister: true, publicKey: loadKeys(stores).publicKey });
});

test.each([
  { name: 'an empty user name', username: '', password: 'pw' },
  { name: 'an empty password', username: 'ada', password: '' },
])('$name does not submit; nothing is written', ({ username, password }) => {
  type('Username', username);
  type('Password', password);
  press('Log In');
  expect(onLogin).not.toHaveBeenCalled();
  expect(stores.plain.get('username')).toBeNull();
});
