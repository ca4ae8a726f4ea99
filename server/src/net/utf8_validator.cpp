#include "net/utf8_validator.hpp"

#include <algorithm>

namespace velto::relay {
namespace {

constexpr std::uint8_t continuation_low = 0x80;
constexpr std::uint8_t continuation_high = 0xBF;

struct Lead {
  std::uint8_t needed;
  std::uint8_t lowest;   // of the first continuation byte, which rules out overlong forms,
  std::uint8_t highest;  // surrogates and code points past U+10FFFF
};

// What a byte that starts a character asks of those after it; nothing for a byte that cannot.
constexpr Lead lead(std::uint8_t byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {1, continuation_low, continuation_high};
  if (byte == 0xE0) return {2, 0xA0, continuation_high};
  if (byte == 0xED) return {2, continuation_low, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {2, continuation_low, continuation_high};
  if (byte == 0xF0) return {3, 0x90, continuation_high};
  if (byte >= 0xF1 && byte <= 0xF3) return {3, continuation_low, continuation_high};
  if (byte == 0xF4) return {3, continuation_low, 0x8F};
  return {0, 0, 0};
}

}  // namespace

bool Utf8Validator::feed(std::string_view piece) {
  return std::ranges::all_of(piece, [this](char c) { return take(static_cast<std::uint8_t>(c)); });
}

bool Utf8Validator::take(std::uint8_t byte) {
  if (needed_ == 0) {
    if (byte < continuation_low) return true;
    const Lead next = lead(byte);
    needed_ = next.needed;
    lowest_ = next.lowest;
    highest_ = next.highest;
    return needed_ > 0;
  }
  if (byte < lowest_ || byte > highest_) return false;
  --needed_;
  lowest_ = continuation_low;
  highest_ = continuation_high;
  return true;
}

}  // namespace velto::relay
