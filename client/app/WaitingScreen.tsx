export function WaitingScreen() {
  return (
    <div className="flex h-screen w-full items-center justify-center bg-gray-900 text-white">
      Connecting to Relay...
    </div>
  );
}
