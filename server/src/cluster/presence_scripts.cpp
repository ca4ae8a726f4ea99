#include "cluster/presence_scripts.hpp"

#include <string_view>

namespace velto::relay {
namespace {

constexpr std::string_view common = R"lua(
local function arrive(node, user, name)
  redis.call('HSET', 'velto:node-users:' .. node, user, name)
  redis.call('SADD', 'velto:user-nodes:' .. user, node)
  if redis.call('SADD', 'velto:online', user) == 0 then return false end
  redis.call('PUBLISH', 'velto:presence', '+' .. user)
  return true
end
local function leave(node, user)
  redis.call('HDEL', 'velto:node-users:' .. node, user)
  redis.call('SREM', 'velto:user-nodes:' .. user, node)
  if redis.call('EXISTS', 'velto:user-nodes:' .. user) == 1 then return false end
  if redis.call('SREM', 'velto:online', user) == 0 then return false end
  redis.call('PUBLISH', 'velto:presence', '-' .. user)
  return true
end
-- Takes the node's users offline but those in `keep`; returns who went offline, as id, name, ...
local function clear(node, keep, offline)
  local held = redis.call('HGETALL', 'velto:node-users:' .. node)
  for i = 1, #held, 2 do
    if not keep[held[i]] and leave(node, held[i]) then
      offline[#offline + 1] = held[i]
      offline[#offline + 1] = held[i + 1]
    end
  end
  return offline
end
local function beat(node, expiry)
  redis.call('SET', 'velto:node:' .. node, '1', 'PX', expiry)
  return redis.call('SADD', 'velto:nodes', node)
end
)lua";

constexpr std::string_view arrive = R"lua(
return arrive(ARGV[1], ARGV[2], ARGV[3]) and 1 or 0
)lua";

constexpr std::string_view leave = R"lua(
return leave(ARGV[1], ARGV[2]) and 1 or 0
)lua";

// What the node holds now replaces what Redis says it holds: after a start, that clears what its
// previous life left; after a loss of the bus, it catches up with what happened meanwhile.
constexpr std::string_view sync = R"lua(
local node = ARGV[1]
local here, online = {}, {}
for i = 3, #ARGV, 2 do here[ARGV[i]] = true end
local offline = clear(node, here, {})
for i = 3, #ARGV, 2 do
  if arrive(node, ARGV[i], ARGV[i + 1]) then
    online[#online + 1] = ARGV[i]
    online[#online + 1] = ARGV[i + 1]
  end
end
beat(node, ARGV[2])
return {online, offline}
)lua";

constexpr std::string_view heartbeat = R"lua(
return beat(ARGV[1], ARGV[2])
)lua";

// Whichever node runs this first after a heartbeat expired takes that node's users offline; the
// others find nothing left to do.
constexpr std::string_view sweep = R"lua(
local dead, offline = {}, {}
for _, node in ipairs(redis.call('SMEMBERS', 'velto:nodes')) do
  if node ~= ARGV[1] and redis.call('EXISTS', 'velto:node:' .. node) == 0 then
    clear(node, {}, offline)
    redis.call('DEL', 'velto:node-users:' .. node)
    redis.call('SREM', 'velto:nodes', node)
    dead[#dead + 1] = node
  end
end
return {dead, offline}
)lua";

// A node going away on purpose, so that nobody waits for its heartbeat to expire.
constexpr std::string_view retire = R"lua(
local offline = clear(ARGV[1], {}, {})
redis.call('DEL', 'velto:node-users:' .. ARGV[1], 'velto:node:' .. ARGV[1])
redis.call('SREM', 'velto:nodes', ARGV[1])
return offline
)lua";

std::string with_common(std::string_view body) { return std::string(common).append(body); }

}  // namespace

PresenceScripts presence_scripts() {
  return {with_common(arrive),    with_common(leave), with_common(sync),
          with_common(heartbeat), with_common(sweep), with_common(retire)};
}

}  // namespace velto::relay
