#include "net/outgoing_queue.hpp"

#include <algorithm>
#include <utility>

namespace velto::relay {

void OutgoingQueue::push(SharedFrame frame, std::size_t written) {
  if (empty()) written_ = written;
  bytes_ += frame->wire().size() - written;
  frames_.push_back(std::move(frame));
}

OutgoingQueue::Gathered OutgoingQueue::gather() const {
  Gathered gathered;
  std::size_t skip = written_;
  for (std::size_t i = head_; i < frames_.size() && gathered.count < most_gathered; ++i) {
    const std::string_view wire = frames_[i]->wire().substr(skip);
    gathered.buffers.at(gathered.count++) = boost::asio::buffer(wire.data(), wire.size());
    skip = 0;
  }
  return gathered;
}

void OutgoingQueue::consume(std::size_t bytes) {
  bytes_ -= bytes;
  while (bytes > 0) {
    const std::size_t left = frames_[head_]->wire().size() - written_;
    if (bytes < left) {
      written_ += bytes;
      return;
    }
    bytes -= left;
    frames_[head_++].reset();
    written_ = 0;
  }
  release_if_empty();
  // A queue that never quite empties drops the slots of what it wrote now and then.
  if (head_ >= most_gathered && 2 * head_ >= frames_.size()) {
    frames_.erase(frames_.begin(), frames_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
}

std::size_t OutgoingQueue::discard_from(std::size_t keep) {
  const std::size_t first = head_ + std::min(keep, frames());
  std::size_t discarded = 0;
  for (std::size_t i = first; i < frames_.size(); ++i) {
    discarded += frames_[i]->wire().size() - (i == head_ ? written_ : 0);
  }
  frames_.resize(first);
  bytes_ -= discarded;
  release_if_empty();
  return discarded;
}

// An idle connection's queue holds no memory, whatever burst it once had to wait out.
void OutgoingQueue::release_if_empty() {
  if (!empty()) return;
  frames_ = {};
  head_ = 0;
  written_ = 0;
}

}  // namespace velto::relay
