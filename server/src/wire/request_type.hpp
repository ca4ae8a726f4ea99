#pragma once
#include <cstddef>
#include <string_view>
#include <variant>

#include "wire/request.hpp"
#include "wire/request_decoder.hpp"

namespace velto::relay {

// Which request a frame was, by its place among Request's alternatives, for counting requests by
// type under a bounded set of names. Frames that are no known request are one type more, "unknown".
using RequestType = std::size_t;
inline constexpr RequestType unknown_request_type = std::variant_size_v<Request>;
inline constexpr std::size_t request_type_count = unknown_request_type + 1;

// A known request with a bad field counts as its own type.
RequestType request_type(const DecodeResult& frame);
// Its "type" as the wire names it, or "unknown".
std::string_view request_type_name(RequestType type);

}  // namespace velto::relay
