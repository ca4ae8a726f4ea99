/** A run of message text: plain, or a web address with the link it opens. */
export type TextPart = { readonly text: string } | { readonly text: string; readonly href: string };

// A candidate runs from its scheme to the next space or character that cannot stand in an address.
const CANDIDATE = /\bhttps?:\/\/[^\s<>"`]+/giu;
// Sentence punctuation that follows an address more often than it ends one.
const TRAILING = /[.,:;!?'*]+$/u;
const CLOSERS: Readonly<Record<string, string>> = { ')': '(', ']': '[', '}': '{' };

/**
 * Splits `text` into plain runs and web addresses (http or https, with a host, and no user name,
 * which would let a link show one site and open another). Punctuation after an address, and a
 * closing bracket it did not open, stay outside the link.
 */
export function splitWebLinks(text: string): readonly TextPart[] {
  const parts: TextPart[] = [];
  let plainFrom = 0;
  for (const match of text.matchAll(CANDIDATE)) {
    const address = trimTrailing(match[0]);
    const href = webHref(address);
    if (href === undefined) continue;
    if (match.index > plainFrom) parts.push({ text: text.slice(plainFrom, match.index) });
    parts.push({ text: address, href });
    plainFrom = match.index + address.length;
  }
  if (plainFrom < text.length) parts.push({ text: text.slice(plainFrom) });
  return parts;
}

function trimTrailing(candidate: string): string {
  let address = candidate;
  for (;;) {
    const trimmed = address.replace(TRAILING, '');
    const last = trimmed.at(-1) ?? '';
    const opener = CLOSERS[last];
    if (opener !== undefined && count(trimmed, last) > count(trimmed, opener)) {
      address = trimmed.slice(0, -1);
    } else if (trimmed === address) {
      return address;
    } else {
      address = trimmed;
    }
  }
}

function count(text: string, character: string): number {
  return text.split(character).length - 1;
}

function webHref(address: string): string | undefined {
  if (!URL.canParse(address)) return undefined;
  const url = new URL(address);
  const web = url.protocol === 'http:' || url.protocol === 'https:';
  return web && url.hostname !== '' && url.username === '' && url.password === '' ? url.href : undefined;
}
