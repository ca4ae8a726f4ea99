#pragma once
#include <array>
#include <boost/asio/buffer.hpp>
#include <cstddef>
#include <vector>

#include "wire/outgoing_frame.hpp"

namespace velto::relay {

// The frames waiting for one connection's socket, in order, the first perhaps partly written. Holds
// the frames shared, never copied, and no memory at all once everything is written.
class OutgoingQueue {
 public:
  static constexpr std::size_t most_gathered = 32;

  // The front of the queue as one write's buffers, read by the socket in place.
  struct Gathered {
    std::array<boost::asio::const_buffer, most_gathered> buffers;
    std::size_t count = 0;
    [[nodiscard]] const boost::asio::const_buffer* begin() const { return buffers.data(); }
    [[nodiscard]] const boost::asio::const_buffer* end() const { return buffers.data() + count; }
  };

  // Queues `frame`, or what is left of it once its first `written` bytes have gone, which only the
  // first frame of an empty queue may have.
  void push(SharedFrame frame, std::size_t written = 0);
  [[nodiscard]] Gathered gather() const;
  // `bytes` from the front were written; the frames wholly written are let go.
  void consume(std::size_t bytes);
  // Lets go of every frame from the `keep`-th on; returns the bytes that were waiting in them.
  std::size_t discard_from(std::size_t keep);

  [[nodiscard]] bool empty() const { return head_ == frames_.size(); }
  [[nodiscard]] std::size_t frames() const { return frames_.size() - head_; }
  [[nodiscard]] std::size_t bytes() const { return bytes_; }

 private:
  void release_if_empty();

  std::vector<SharedFrame> frames_;  // those before head_ are written and let go
  std::size_t head_ = 0;
  std::size_t written_ = 0;  // of the frame at head_
  std::size_t bytes_ = 0;    // waiting, over all frames
};

}  // namespace velto::relay
