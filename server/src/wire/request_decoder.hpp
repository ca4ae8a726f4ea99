#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "wire/request.hpp"

namespace velto::relay {

struct DecodeError {
  enum class Kind {
    not_json,      // the text is not JSON
    not_request,   // not an object with a string "type"
    unknown_type,  // "type" names no request
    bad_field,     // a known request with a field missing or of the wrong kind
  };
  Kind kind = Kind::not_json;
  std::string field;                     // for bad_field: the member at fault
  std::optional<std::size_t> request{};  // for bad_field: which request, by its place in Request
};

using DecodeResult = std::variant<Request, DecodeError>;

// Reads one text frame. Pure: no state, no I/O, never throws, so a fuzzer can drive it.
DecodeResult decode_request(std::string_view text);

}  // namespace velto::relay
