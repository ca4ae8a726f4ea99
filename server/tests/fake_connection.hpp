#pragma once
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

#include "core/connection.hpp"

namespace velto::relay::testing {

// Records what the relay sends it, frames parsed back into JSON, and the bytes of those that came
// as replies to its own requests.
class FakeConnection final : public Connection {
 public:
  void send(const SharedFrame& frame) override { frames_.push_back(nlohmann::json::parse(frame->payload())); }
  void reply(const SharedFrame& frame) override {
    replied_bytes_ += frame->payload().size();
    send(frame);
  }
  void close(CloseCode code) override { closed_with_ = code; }

  // The frames received since the last call.
  std::vector<nlohmann::json> take() { return std::exchange(frames_, {}); }
  std::size_t take_replied_bytes() { return std::exchange(replied_bytes_, 0); }
  [[nodiscard]] std::optional<CloseCode> closed_with() const { return closed_with_; }

 private:
  std::vector<nlohmann::json> frames_;
  std::size_t replied_bytes_ = 0;
  std::optional<CloseCode> closed_with_;
};

}  // namespace velto::relay::testing
