#pragma once
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

#include "domain/limits.hpp"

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

// One reply's worth of a conversation or channel, oldest first, and whether older messages exist.
template <class Message>
struct HistoryPage {
  std::vector<Message> messages;
  bool has_older = false;
};

// How many rows to ask the store for: one past the page, only to learn whether older ones exist.
inline std::size_t rows_for_a_page(const Limits& limits) { return limits.history_messages + 1; }

// The page within the count and byte limits out of the newest rows_for_a_page() messages, oldest first.
template <class Message>
HistoryPage<Message> history_page(std::vector<Message> rows, const Limits& limits) {
  bool has_older = rows.size() > limits.history_messages;
  if (has_older) rows.erase(rows.begin(), rows.end() - static_cast<std::ptrdiff_t>(limits.history_messages));
  const std::size_t within_count = rows.size();
  std::vector<Message> kept = newest_within(std::move(rows), limits.history_content_bytes);
  has_older = has_older || kept.size() < within_count;
  return {std::move(kept), has_older};
}

}  // namespace velto::relay
