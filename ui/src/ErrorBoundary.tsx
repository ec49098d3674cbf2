import { Component, type ErrorInfo, type ReactNode } from 'react';

interface Props {
  children?: ReactNode;
}

interface State {
  error: unknown;
  componentStack: string | null;
}

// A render error replaces the whole view with its details until the page is loaded again.
export class ErrorBoundary extends Component<Props, State> {
  state: State = { error: null, componentStack: null };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    const componentStack = info.componentStack ?? null;
    this.setState({ componentStack });
    console.error('[ErrorBoundary] caught:', error, componentStack);
  }

  render(): ReactNode {
    const { error, componentStack } = this.state;
    if (error === null) return this.props.children;
    return (
      <pre
        style={{
          margin: 0,
          color: '#fff',
          background: '#400',
          fontSize: 12,
          padding: 16,
          whiteSpace: 'pre-wrap',
          height: '100vh',
          overflow: 'auto',
          boxSizing: 'border-box',
        }}
      >
        {describe(error, componentStack)}
      </pre>
    );
  }
}

function describe(error: unknown, componentStack: string | null): string {
  const e = (typeof error === 'object' && error !== null ? error : {}) as Partial<Error>;
  const name = e.name ?? 'Error';
  const message = e.message ?? String(error);
  return `${name}: ${message}\n\n${e.stack ?? ''}\n\n--- component stack ---\n${componentStack ?? ''}`;
}
