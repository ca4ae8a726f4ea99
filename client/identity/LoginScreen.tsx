import { type SubmitEvent, useId, useState } from 'react';
import type { AuthSubmission } from './authSubmission';
import { submitLoginForm } from './loginSubmission';
import { useStores } from './storesContext';

export interface LoginScreenProps {
  readonly onLogin: (submission: AuthSubmission) => void;
  /** A submission is on its way: the keys of the password take a moment to derive. */
  readonly signingIn?: boolean;
}

const fieldClass = 'w-full rounded bg-rail p-3 text-white focus:ring-1 focus:ring-accent focus:outline-none';
const labelClass = 'mb-2 block text-xs font-bold text-gray-300 uppercase';
const submitClass =
  'w-full rounded bg-accent px-4 py-3 font-medium text-white transition-colors hover:bg-accent-strong';

/** The sign-in and registration form; it starts empty in login mode each time it is shown. */
export function LoginScreen({ onLogin, signingIn = false }: LoginScreenProps) {
  const stores = useStores();
  const [isRegister, setIsRegister] = useState(false);
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const usernameId = useId();
  const passwordId = useId();

  const submit = (event: SubmitEvent) => {
    event.preventDefault();
    onLogin(submitLoginForm({ username, password, isRegister }, stores));
  };

  return (
    // m-auto rather than centring the content: a card taller than the window scrolls instead of being cut off.
    <div className="flex h-full w-full overflow-y-auto bg-rail">
      <div className="m-auto flex w-full max-w-md flex-col gap-6 rounded-lg bg-panel p-8">
        <div className="text-center">
          <h1 className="mb-2 text-3xl font-bold text-white">Welcome back!</h1>
          <p className="text-sm text-gray-400">We&apos;re so excited to see you again!</p>
        </div>

        <form onSubmit={submit} className="flex flex-col gap-4">
          <div>
            <label htmlFor={usernameId} className={labelClass}>
              Username
            </label>
            <input
              id={usernameId}
              type="text"
              required
              autoComplete="username"
              value={username}
              onChange={(event) => {
                setUsername(event.target.value);
              }}
              className={fieldClass}
            />
          </div>
          <div>
            <label htmlFor={passwordId} className={labelClass}>
              Password
            </label>
            <input
              id={passwordId}
              type="password"
              required
              autoComplete={isRegister ? 'new-password' : 'current-password'}
              value={password}
              onChange={(event) => {
                setPassword(event.target.value);
              }}
              className={fieldClass}
            />
          </div>
          <button type="submit" disabled={signingIn} className={submitClass}>
            {signingIn ? (isRegister ? 'Registering…' : 'Signing in…') : isRegister ? 'Register' : 'Log In'}
          </button>
        </form>

        <p className="text-center text-sm text-gray-400">
          {isRegister ? 'Already have an account?' : 'Need an account?'}{' '}
          <button
            type="button"
            onClick={() => {
              setIsRegister(!isRegister);
            }}
            className="text-auth-switch hover:underline"
          >
            {isRegister ? 'Login' : 'Register'}
          </button>
        </p>
      </div>
    </div>
  );
}
