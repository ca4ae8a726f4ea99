// Feeds arbitrary bytes to the request decoder: it must return, never throw or crash, and say which
// member is at fault whenever it refuses a known request.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "wire/request_decoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const velto::relay::DecodeResult result = velto::relay::decode_request(text);
  if (const auto* error = std::get_if<velto::relay::DecodeError>(&result)) {
    const bool names_field = !error->field.empty();
    if ((error->kind == velto::relay::DecodeError::Kind::bad_field) != names_field) std::abort();
  }
  return 0;
}
