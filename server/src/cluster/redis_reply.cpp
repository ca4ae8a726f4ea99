/*
 * Copies a hiredis reply tree into an owned RedisReply, so the result no longer depends on the
 * reader's buffers. Arrays recurse element by element. Integers and arrays return early. Strings,
 * statuses and errors fall through to one shared text copy, and unknown types stay nil.
 */
#include "cluster/redis_reply.hpp"

#include <span>

namespace velto::relay {

RedisReply RedisReply::from(const redisReply& raw) {
  RedisReply reply;
  switch (raw.type) {
    case REDIS_REPLY_STRING:
      reply.kind = Kind::text;
      break;
    case REDIS_REPLY_STATUS:
      reply.kind = Kind::status;
      break;
    case REDIS_REPLY_ERROR:
      reply.kind = Kind::error;
      break;
    case REDIS_REPLY_INTEGER:
      reply.kind = Kind::integer;
      reply.integer = raw.integer;
      return reply;
    case REDIS_REPLY_ARRAY:
      reply.kind = Kind::array;
      for (const redisReply* element : std::span(raw.element, raw.elements))
        reply.elements.push_back(from(*element));
      return reply;
    default:
      return reply;
  }
  // The length is passed explicitly, so embedded NUL bytes are kept.
  reply.text.assign(raw.str, raw.len);
  return reply;
}

}  // namespace velto::relay
