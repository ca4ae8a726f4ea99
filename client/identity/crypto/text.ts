const encoder = new TextEncoder();
// Not fatal: malformed sequences become U+FFFD. ignoreBOM false: a leading byte-order mark is dropped.
const decoder = new TextDecoder('utf-8', { ignoreBOM: false });

export function utf8Bytes(text: string): Uint8Array {
  return encoder.encode(text);
}

/** Decodes opened bytes; never fails, whatever the sender put in. */
export function lenientUtf8Text(bytes: Uint8Array): string {
  return decoder.decode(bytes);
}
