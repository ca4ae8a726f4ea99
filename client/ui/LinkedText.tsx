import { splitWebLinks } from './webLinks';

/**
 * Message text with its web addresses as links. They open outside the page: a new tab in a browser,
 * the desktop's browser in the desktop window, which hands every new window there.
 */
export function LinkedText({ text }: { readonly text: string }) {
  return splitWebLinks(text).map((part, index) =>
    'href' in part ? (
      <a
        key={index} // parts never move, so their position is their identity
        href={part.href}
        target="_blank"
        rel="noopener noreferrer"
        className="underline underline-offset-2 hover:opacity-80"
      >
        {part.text}
      </a>
    ) : (
      part.text
    ),
  );
}
