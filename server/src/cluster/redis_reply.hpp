#pragma once
#include <hiredis/hiredis.h>

#include <cstdint>
#include <string>
#include <vector>

namespace velto::relay {

// A reply from Redis, copied out of hiredis' reader.
struct RedisReply {
  enum class Kind : std::uint8_t { text, status, error, integer, nil, array };

  static RedisReply from(const redisReply& raw);

  [[nodiscard]] bool is_array() const { return kind == Kind::array; }

  Kind kind = Kind::nil;
  std::string text;  // of a text, status or error
  long long integer = 0;
  std::vector<RedisReply> elements;
};

}  // namespace velto::relay
