// @vitest-environment happy-dom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { reloadInterface } from '../platform/reload';
import { captureConsoleLines } from '../testing/consoleLines';
import { CrashBoundary } from './CrashBoundary';

vi.mock('../platform/reload', () => ({ reloadInterface: vi.fn() }));

function Boom(): ReactNode {
  throw new TypeError('kaput');
}
function Panel({ children }: { readonly children: ReactNode }) {
  return <section>{children}</section>;
}
function Shell({ children }: { readonly children: ReactNode }) {
  return <main>{children}</main>;
}

let lines: unknown[][];
beforeEach(() => {
  vi.mocked(reloadInterface).mockReset();
  lines = captureConsoleLines();
});
afterEach(cleanup);

describe('CrashBoundary', () => {
  test('a view that fails to draw replaces everything with the failure and the views around it', () => {
    render(
      <CrashBoundary>
        <Shell>
          <p>still here</p>
          <Panel>
            <Boom />
          </Panel>
        </Shell>
      </CrashBoundary>,
    );
    const trace = 'Boom\nPanel\nShell\nCrashBoundary';

    expect(screen.queryByText('still here')).toBeNull();
    expect(screen.getByRole('heading').textContent).toBe('Something went wrong.');
    expect(screen.getByText('The application encountered an unexpected error.')).toBeDefined();
    expect(screen.getByText('TypeError: kaput').nextElementSibling?.textContent).toBe(trace);
    expect(lines).toContainEqual(['Uncaught error:', new TypeError('kaput'), trace]);

    expect(reloadInterface).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Reload Application' }));
    expect(reloadInterface).toHaveBeenCalledOnce();
  });
});
