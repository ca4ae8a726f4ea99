#pragma once
#include <cstddef>
#include <vector>

namespace velto::relay {

// Keeps the newest messages (the end of an oldest-first list) whose contents fit in `budget` bytes,
// so one reply cannot outgrow a reader's outgoing queue.
template <class Message>
std::vector<Message> newest_within(std::vector<Message> messages, std::size_t budget) {
  std::size_t used = 0;
  auto first = messages.end();
  while (first != messages.begin()) {
    const std::size_t size = std::prev(first)->content.size();
    if (used + size > budget) break;
    used += size;
    --first;
  }
  messages.erase(messages.begin(), first);
  return messages;
}

}  // namespace velto::relay
