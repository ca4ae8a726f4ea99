/*
 * Checks that encode turns a RoutedFrame into bus payload text and that decode_routed_frame reads
 * it back. The round trip covers empty lists, large ids, a connection to skip, a guild whose
 * membership changed, and multi-line or empty text. Malformed payloads must decode to a value that
 * tests false.
 */
#include "cluster/routed_frame.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velto::relay {
namespace {

TEST(RoutedFrame, EveryPartComesThroughTheBusAsItWent) {
  const std::vector<RoutedFrame> frames = {
      {.users = {}, .except = {}, .membership_changed = {}, .text = R"({"type":"X"})"},
      {.users = {UserId{1}, UserId{9007199254740993}},
       .except = RoutedFrame::Except{"host-a.example:8787", ConnectionId{18446744073709551615U}},
       .membership_changed = {},
       .text = "two\nlines\n"},
      {.users = {UserId{7}}, .except = {}, .membership_changed = "AbCd1234xyz", .text = ""},
  };
  // Equality covers every member, so any part that encode drops or alters fails here. The payload
  // is printed to show where.
  for (const RoutedFrame& frame : frames)
    EXPECT_EQ(decode_routed_frame(encode(frame)), frame) << encode(frame);
}

TEST(RoutedFrame, UnreadablePayloadsAreRefused) {
  // Refused payloads include a missing separator, a non-numeric or doubly spaced user id, and a
  // node line with no connection id, a malformed one, or an empty node name.
  for (const std::string payload : {"", "1 2\n\n", "1 x\n\n\ntext", "1  2\n\n\ntext", "\nnode\n\ntext",
                                    "\nnode 1x\n\ntext", "\n 5\n\ntext"}) {
    EXPECT_FALSE(decode_routed_frame(payload)) << payload;
  }
}

}  // namespace
}  // namespace velto::relay
