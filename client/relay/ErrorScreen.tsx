import { reloadInterface } from '../platform/reload';

interface ErrorScreenProps {
  readonly failure: string;
  readonly trace: string | null;
}

export function ErrorScreen({ failure, trace }: ErrorScreenProps) {
  return (
    <div className="flex min-h-screen w-full flex-col items-center justify-center bg-[#0d0d0e] p-4 text-white">
      <h1 className="mb-4 text-[30px] font-bold text-[#fb2c36]">Something went wrong.</h1>
      <p className="mb-6 text-[#99a1af]">The application encountered an unexpected error.</p>
      <div className="mb-6 w-full max-w-[672px] overflow-auto rounded-lg border border-[#82181a]/30 bg-[#1a1a1c] p-4">
        <p className="font-mono text-[14px] break-words whitespace-pre-wrap text-[#ff6467]">{failure}</p>
        {trace && (
          <p className="mt-2 font-mono text-[12px] break-words whitespace-pre-wrap text-[#6a7282]">{trace}</p>
        )}
      </div>
      <button
        type="button"
        onClick={reloadInterface}
        className="rounded bg-[#5a8f6e] px-6 py-2.5 font-medium text-white hover:bg-[#4a7a5c]"
      >
        Reload Application
      </button>
    </div>
  );
}
