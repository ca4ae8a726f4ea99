/** A 40 px disc with the first character of `name` in capitals ("?" without one), and a dot while online. */
export function PresenceDisc({ name, online, className }: { name: string; online: boolean; className: string }) {
  // A whole code point, so a name that starts with an emoji shows that emoji rather than half of it.
  const [first = '?'] = name;
  return (
    <div
      className={`relative flex size-10 shrink-0 items-center justify-center rounded-full bg-avatar text-sm font-medium ${className}`}
    >
      {/* The name is always written beside the disc, so the letter is not read out again. */}
      <span aria-hidden>{first.toUpperCase()}</span>
      {online && (
        <span
          role="img"
          aria-label="Online"
          className="absolute right-0 bottom-0 size-3 rounded-full border-2 border-panel bg-accent"
        />
      )}
    </div>
  );
}
