/** A 32 px disc with the first character of `name` in capitals, standing in for a picture. */
export function InitialDisc({ name }: { readonly name: string }) {
  // A whole code point, so a name that starts with an emoji shows that emoji rather than half of it.
  const [first = ''] = name;
  return (
    <div
      aria-hidden
      className="flex size-8 shrink-0 items-center justify-center rounded-full bg-avatar font-semibold text-white"
    >
      {first.toUpperCase()}
    </div>
  );
}
