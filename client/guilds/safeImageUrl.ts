const LOADABLE = new Set(['https:', 'http:']);

// The URL parser leaves these in a query or path; either could end a quoted CSS string.
const STRING_BREAKERS = /['\\]/g;
const percentEncode = (character: string) => `%${character.charCodeAt(0).toString(16).toUpperCase()}`;

/**
 * An image address written by another user, made safe to load: only absolute `https:`/`http:`
 * addresses pass, re-serialised by the URL parser (quotes, blanks and control characters come back
 * percent-encoded) and with apostrophes and backslashes encoded too, so the result can end neither
 * an attribute nor a quoted CSS `url()` string. Anything else, `javascript:` and `data:` included,
 * gives undefined and the caller draws its fallback.
 */
export function safeImageUrl(address: string | undefined): string | undefined {
  if (address === undefined) return undefined;
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return undefined;
  }
  return LOADABLE.has(url.protocol) ? url.href.replace(STRING_BREAKERS, percentEncode) : undefined;
}
