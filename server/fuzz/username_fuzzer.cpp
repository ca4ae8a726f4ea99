// Feeds arbitrary bytes to the user-name rules. Beyond returning: a name they accept is well-formed
// UTF-8 holding none of the characters they refuse, and its key is what one name has however it is
// spelt, so the key does not move when the name is decomposed or when the key is keyed again.
// Otherwise a look-alike of a taken name would register under a key of its own.
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "domain/username.hpp"

namespace {

bool refused_character(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_BIDI_CONTROL) ||
      u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) {
    return true;
  }
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    case U_SPACE_SEPARATOR:
      return c != ' ';
    default:
      return false;
  }
}

// Decodes the bytes here rather than trusting the rules' own conversions, whose faults (a short
// buffer, a dropped tail) would otherwise hide the very characters being looked for.
template <typename Allowed>
bool well_formed_with_only(std::string_view text, Allowed allowed) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t at = 0; at < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    if (c < 0 || !allowed(c)) return false;
  }
  return true;
}

std::string decomposed(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) std::abort();
  const icu::UnicodeString result = nfd->normalize(
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size()))),
      status);
  if (U_FAILURE(status)) std::abort();
  std::string out;
  return result.toUTF8String(out);
}

void check_accepted(std::string_view name) {
  if (name.empty() || name.front() == ' ' || name.back() == ' ') std::abort();
  if (!well_formed_with_only(name, [](UChar32 c) { return !refused_character(c); })) std::abort();
  const std::string key = velto::relay::username_key(name);
  if (key.empty() || !well_formed_with_only(key, [](UChar32) { return true; })) std::abort();
  if (velto::relay::username_key(decomposed(name)) != key) std::abort();
  if (velto::relay::username_key(key) != key) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  // Signing in keys whatever name arrives, accepted or not.
  static_cast<void>(velto::relay::username_key(name));
  if (velto::relay::unambiguous_username(name)) check_accepted(name);
  return 0;
}
