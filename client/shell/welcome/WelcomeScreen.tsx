import { Users } from 'lucide-react';
import { WelcomeCard } from './WelcomeCard';

/**
 * What the desktop main area shows with nothing open: a greeting over a few floating seasonal
 * glyphs. The glyphs sit at fixed distances from the edges; a narrow area cuts them off.
 */
export function WelcomeScreen() {
  return (
    <div className="relative flex min-w-0 flex-1 items-center justify-center overflow-hidden bg-page">
      <div aria-hidden className="pointer-events-none absolute inset-0">
        <span className="absolute top-20 left-40 animate-float text-4xl">❄️</span>
        <span className="absolute top-40 right-60 animate-float-delayed text-3xl">🎄</span>
        <span className="absolute bottom-40 left-60 animate-float text-3xl">⛄</span>
        <span className="absolute top-60 right-40 animate-float-delayed text-2xl">🎁</span>
      </div>
      <div className="relative w-full max-w-2xl px-8 text-center">
        <h1>
          <span className="mb-8 block text-5xl/none font-bold text-white">Welcome to</span>
          <span className="mb-12 block text-6xl/none font-black text-white">VELTO!</span>
        </h1>
        <div className="mb-8 grid grid-cols-2 gap-4">
          <WelcomeCard
            icon={<Users size={24} />}
            title="Go to the support server!"
            description="You can get help and give us feedback on the platform!"
          />
        </div>
      </div>
    </div>
  );
}
