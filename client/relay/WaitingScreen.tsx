export function WaitingScreen() {
  return (
    <div className="flex h-screen w-full items-center justify-center bg-[#101828] text-white">
      Connecting to Relay...
    </div>
  );
}
