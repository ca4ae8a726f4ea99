import { reloadInterface } from '../platform/reload';

interface ErrorScreenProps {
  readonly failure: string;
  readonly trace: string | null;
}

export function ErrorScreen({ failure, trace }: ErrorScreenProps) {
  return (
    <div className="flex min-h-screen w-full flex-col items-center justify-center bg-page p-4 text-white">
      <h1 className="mb-4 text-3xl font-bold text-red-500">Something went wrong.</h1>
      <p className="mb-6 text-gray-400">The application encountered an unexpected error.</p>
      <div className="mb-6 w-full max-w-2xl overflow-auto rounded-lg border border-red-900/30 bg-raised p-4">
        <p className="font-mono text-sm break-words whitespace-pre-wrap text-red-400">{failure}</p>
        {trace && (
          <p className="mt-2 font-mono text-xs break-words whitespace-pre-wrap text-gray-500">{trace}</p>
        )}
      </div>
      <button
        type="button"
        onClick={reloadInterface}
        className="rounded bg-accent px-6 py-2.5 font-medium text-white hover:bg-accent-strong"
      >
        Reload Application
      </button>
    </div>
  );
}
