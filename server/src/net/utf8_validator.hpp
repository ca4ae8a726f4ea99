#pragma once
#include <cstdint>
#include <string_view>

namespace velto::relay {

// Checks text as it arrives in pieces, a character possibly split between them: well-formed UTF-8
// only, so no overlong forms, surrogates or code points past U+10FFFF.
class Utf8Validator {
 public:
  // False as soon as the text so far cannot be the start of well-formed UTF-8.
  [[nodiscard]] bool feed(std::string_view piece);
  // True when the text so far ends on a character's last byte.
  [[nodiscard]] bool complete() const { return needed_ == 0; }
  void reset() { *this = {}; }

 private:
  bool take(std::uint8_t byte);

  std::uint8_t needed_ = 0;  // continuation bytes still to come
  std::uint8_t lowest_ = 0;  // the range the next continuation byte must be in
  std::uint8_t highest_ = 0;
};

}  // namespace velto::relay
