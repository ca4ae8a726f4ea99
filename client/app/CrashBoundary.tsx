import { Component, type ErrorInfo, type ReactNode } from 'react';
import { ErrorScreen } from './ErrorScreen';
import { describeFailure, viewTrace } from './viewTrace';

interface CrashBoundaryProps {
  readonly children: ReactNode;
}

interface CrashBoundaryState {
  readonly hasError: boolean;
  readonly error: unknown;
  readonly errorInfo: string | null;
}

/** Replaces the whole interface with the error screen when any view fails to draw. */
export class CrashBoundary extends Component<CrashBoundaryProps, CrashBoundaryState> {
  override state: CrashBoundaryState = { hasError: false, error: null, errorInfo: null };

  static getDerivedStateFromError(error: unknown): Partial<CrashBoundaryState> {
    return { hasError: true, error };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    const trace = viewTrace(info.componentStack);
    console.error('Uncaught error:', error, trace);
    this.setState({ errorInfo: trace });
  }

  override render(): ReactNode {
    const { hasError, error, errorInfo } = this.state;
    if (!hasError) return this.props.children;
    return <ErrorScreen failure={describeFailure(error)} trace={errorInfo} />;
  }
}
