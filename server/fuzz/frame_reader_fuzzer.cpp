// Feeds arbitrary bytes, as a client's side of a WebSocket, to the frame reader: whole, and again in
// pieces of a size the input's first byte picks. Beyond returning: both ways read the same events,
// each read consumes no more than it was given and all of it when it needs more, and no message is
// longer than the limit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "net/frame_reader.hpp"

namespace {

using velto::relay::FrameReader;

constexpr std::size_t limit = 1024;

// The events as text, up to a Close or a Failure, after which nothing more is read.
std::vector<std::string> events(std::string bytes, std::size_t piece) {
  FrameReader reader(limit);
  std::vector<std::string> seen;
  for (std::size_t start = 0; start < bytes.size(); start += piece) {
    std::span<char> rest(bytes.data() + start, std::min(piece, bytes.size() - start));
    while (!rest.empty()) {
      FrameReader::Step step = reader.read(rest);
      if (step.consumed > rest.size()) std::abort();
      rest = rest.subspan(step.consumed);
      if (std::holds_alternative<FrameReader::NeedMore>(step.event)) {
        if (!rest.empty()) std::abort();
        break;
      }
      if (const auto* message = std::get_if<FrameReader::Message>(&step.event)) {
        if (message->payload.size() > limit) std::abort();
        seen.push_back((message->text ? "text " : "binary ") + message->payload);
      } else if (const auto* ping = std::get_if<FrameReader::Ping>(&step.event)) {
        seen.push_back("ping " + ping->payload);
      } else if (std::holds_alternative<FrameReader::Pong>(step.event)) {
        seen.emplace_back("pong");
      } else if (const auto* close = std::get_if<FrameReader::Close>(&step.event)) {
        seen.push_back("close " + std::to_string(close->code.value_or(0)));
        return seen;
      } else if (const auto* failure = std::get_if<FrameReader::Failure>(&step.event)) {
        seen.push_back("failure " + std::to_string(failure->code));
        return seen;
      }
    }
  }
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = std::size_t{data[0]} % 16 + 1;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (events(bytes, bytes.size() + 1) != events(bytes, piece)) std::abort();
  return 0;
}
