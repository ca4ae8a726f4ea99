/*
 * Turns a web-view request path into an entry of the compressed asset table and serves it.
 * resolve_asset cuts the query and fragment and one trailing slash, percent-decodes the rest
 * (bytes first, then UTF-8 repair through utf8_lossy) and reduces it to key form. It then tries
 * four candidate keys in order, each by linear search of the table. serve_asset
 * Brotli-decompresses the matched entry into a buffer of its recorded size and attaches the type
 * content_type_for picks from the key's last extension. No state is kept between calls.
 */
#include "asset_lookup.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace velto {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";
constexpr std::string_view start_page = "index.html";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool in_range(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// Length of the well-formed UTF-8 sequence at `at`, or, negated, the length of
// its longest ill-formed prefix (each such prefix becomes one U+FFFD).
std::ptrdiff_t utf8_sequence_length(std::string_view bytes, std::size_t at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
  // 0xC0 and 0xC1 fall to the else branch, since they could only begin overlong two-byte forms.
  if (in_range(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (in_range(lead, 0xE0, 0xEF)) {
    length = 3;
    // Narrowed second-byte ranges reject overlong forms after 0xE0 and surrogates after 0xED: ED
    // A0 80 fails at its second byte, returning -1, and A0 and 80 then each fail as leads, giving
    // three U+FFFD.
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;
  } else if (in_range(lead, 0xF0, 0xF4)) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
  } else {
    return -1;
  }
  for (std::size_t i = 1; i < length; ++i) {
    // A sequence cut off by the end of input returns minus the bytes seen, so E2 82 alone gives -2
    // and one replacement for both bytes.
    if (at + i >= bytes.size()) return -static_cast<std::ptrdiff_t>(i);
    const auto byte = static_cast<unsigned char>(bytes[at + i]);
    const bool ok = i == 1 ? in_range(byte, second_low, second_high) : in_range(byte, 0x80, 0xBF);
    if (!ok) return -static_cast<std::ptrdiff_t>(i);
  }
  return static_cast<std::ptrdiff_t>(length);
}

std::string utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const std::ptrdiff_t length = utf8_sequence_length(bytes, at);
    if (length > 0) {
      text.append(bytes.substr(at, static_cast<std::size_t>(length)));
    } else {
      text.append(replacement_character);
    }
    // utf8_sequence_length never returns 0, so each pass advances at least one byte and the loop
    // ends.
    at += static_cast<std::size_t>(length > 0 ? length : -length);
  }
  return text;
}

// The table's key form: the parts of a relative path joined by "/" behind a
// leading "/"; empty and "." parts name nothing and are dropped.
std::string key_form(std::string_view candidate) {
  std::string key;
  while (!candidate.empty()) {
    const std::size_t slash = candidate.find('/');
    const std::string_view part = candidate.substr(0, slash);
    if (!part.empty() && part != ".") {
      key += '/';
      key += part;
    }
    // With no slash left the whole remainder is consumed. For "assets//./x.css" the parts are
    // "assets", "", "." and "x.css", and the key is "/assets/x.css"; ".." is kept as an ordinary
    // part.
    candidate.remove_prefix(slash == std::string_view::npos ? candidate.size() : slash + 1);
  }
  return key;
}

// The first entry with an equal key wins, so a later duplicate key is never returned.
const AssetEntry* find_key(std::span<const AssetEntry> table, std::string_view key) {
  const auto it = std::find_if(table.begin(), table.end(), [&](const AssetEntry& e) { return e.key == key; });
  return it == table.end() ? nullptr : &*it;
}

}  // namespace

std::string percent_decode_lossy(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      bytes += text[i];
      continue;
    }
    // An escape needs two characters after the '%'. With fewer, or a non-hex one, the '%' alone
    // becomes U+FFFD and the characters after it are copied: "%4" gives U+FFFD then "4".
    const int high = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
    if (high < 0 || low < 0) {
      bytes.append(replacement_character);
      continue;
    }
    // The byte may be NUL, '/' or part of a multibyte character; validity is judged only
    // afterwards over the whole string, so %C3%A9 joins into one character.
    bytes += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return utf8_lossy(bytes);
}

const AssetEntry* resolve_asset(std::span<const AssetEntry> table, std::string_view request_path) {
  // Only one trailing slash is removed here; key_form drops any further empty parts.
  std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
  if (path.ends_with('/')) path.remove_suffix(1);
  const std::string decoded = percent_decode_lossy(path);
  std::string_view candidate = decoded;
  if (candidate.empty()) {
    candidate = start_page;
  } else if (candidate.starts_with('/')) {
    candidate.remove_prefix(1);
  }

  // For "/docs" the keys are "/docs", "/docs.html", "/docs/index.html" and "/index.html". The last
  // key is fixed, so the result is null only when the table lacks it.
  const std::array<std::string, 4> keys{key_form(candidate), key_form(std::string(candidate) + ".html"),
                                        key_form(std::string(candidate) + "/index.html"),
                                        key_form(start_page)};
  for (const std::string& key : keys) {
    if (const AssetEntry* entry = find_key(table, key)) return entry;
  }
  return nullptr;
}

std::string_view content_type_for(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> types{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".wasm", "application/wasm"},
      {".woff2", "font/woff2"},
  }};
  // Only the last path part and its last dot count: "/assets.v2/LICENSE" has no extension, and
  // "archive.tar.gz" yields ".gz", which is not listed.
  const std::size_t slash = key.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string_view extension = name.substr(dot);
    for (const auto& [suffix, type] : types) {
      if (extension == suffix) return type;
    }
  }
  return "application/octet-stream";
}

std::optional<ServedAsset> serve_asset(std::span<const AssetEntry> table, std::string_view request_path) {
  const AssetEntry* entry = resolve_asset(table, request_path);
  if (entry == nullptr) return std::nullopt;
  // The recorded size both sizes the buffer and caps the decoder's output; decoded_size comes back
  // as the number of bytes written.
  std::vector<std::uint8_t> bytes(entry->size);
  std::size_t decoded_size = bytes.size();
  const BrotliDecoderResult result =
      BrotliDecoderDecompress(entry->brotli.size(), entry->brotli.data(), &decoded_size, bytes.data());
  // A decoder failure or an output shorter than recorded both give nullopt, so part of an entry is
  // never served.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != entry->size) return std::nullopt;
  return ServedAsset{entry->key, content_type_for(entry->key), std::move(bytes)};
}

}  // namespace velto
