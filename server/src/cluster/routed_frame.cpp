/*
 * Turns a RoutedFrame into three newline-ended header lines followed by the raw frame text, and
 * parses that form back. decode_routed_frame peels the three lines off with take_line, then parses
 * the space-separated user ids, the optional "node connection" pair and the optional guild. Any
 * malformed header yields no frame at all. The text is whatever follows the third line break, so
 * it may hold line breaks of its own.
 */
#include "cluster/routed_frame.hpp"

#include <charconv>

namespace velto::relay {
namespace {

template <class Number>
std::optional<Number> number(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Empty text and trailing characters are both refused: "12x" parses 12 but stops before the "x",
  // so it gives none.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Takes the text up to the next line break off `rest`; none when there is no line break.
std::optional<std::string_view> take_line(std::string_view& rest) {
  const auto end = rest.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view line = rest.substr(0, end);
  rest.remove_prefix(end + 1);
  return line;
}

// An empty line gives no users, and "3 5" gives {3, 5}. A doubled space leaves an empty field,
// which number() refuses, so the whole line fails.
std::optional<std::vector<UserId>> users_of(std::string_view line) {
  std::vector<UserId> users;
  while (!line.empty()) {
    const auto space = line.find(' ');
    const auto id = number<std::int64_t>(line.substr(0, space));
    if (!id) return std::nullopt;
    users.push_back(UserId{*id});
    line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
  }
  return users;
}

std::optional<RoutedFrame::Except> except_of(std::string_view line) {
  const auto space = line.find(' ');
  // The node must be nonempty and followed by a space. The connection is everything after the
  // first space, so "n1 7" gives node "n1" and connection 7.
  if (space == 0 || space == std::string_view::npos) return std::nullopt;
  const auto connection = number<std::uint64_t>(line.substr(space + 1));
  if (!connection) return std::nullopt;
  return RoutedFrame::Except{std::string(line.substr(0, space)), ConnectionId{*connection}};
}

}  // namespace

std::string encode(const RoutedFrame& frame) {
  std::string out;
  out.reserve(frame.text.size() + (frame.users.size() * 8) + 64);
  // Each id is followed by a space and the last space is popped, so users {3, 5} give "3 5" and no
  // users give an empty line.
  for (const UserId user : frame.users) out.append(std::to_string(raw(user))).push_back(' ');
  if (!frame.users.empty()) out.pop_back();
  out.push_back('\n');
  if (frame.except) {
    out.append(frame.except->node).push_back(' ');
    out.append(std::to_string(static_cast<std::uint64_t>(frame.except->connection)));
  }
  out.push_back('\n');
  if (frame.membership_changed) out.append(*frame.membership_changed);
  out.push_back('\n');
  out.append(frame.text);
  return out;
}

// All three header lines must end in a line break, even when empty, or nothing is decoded.
std::optional<RoutedFrame> decode_routed_frame(std::string_view payload) {
  const auto users = take_line(payload);
  const auto except = take_line(payload);
  const auto guild = take_line(payload);
  if (!users || !except || !guild) return std::nullopt;
  RoutedFrame frame;
  auto audience = users_of(*users);
  if (!audience) return std::nullopt;
  frame.users = std::move(*audience);
  // An empty second line means no connection is excluded.
  if (!except->empty()) {
    frame.except = except_of(*except);
    if (!frame.except) return std::nullopt;
  }
  if (!guild->empty()) frame.membership_changed = GuildId(*guild);
  // Whatever is left after the third line break, possibly empty.
  frame.text = std::string(payload);
  return frame;
}

}  // namespace velto::relay
