/*
 * Tests OutgoingFrame, which holds a frame's wire bytes built from a payload and opcode, and
 * OutgoingQueue, which holds shared frames waiting to go to a socket. A writer calls gather() for
 * a buffer sequence over what is still unsent, and consume() with the byte count the socket took.
 * The queue moves its position within the front frame and lets go of each frame once it is fully
 * written. discard_from drops frames from an index onward and returns how many unsent bytes went
 * with them.
 */
#include "net/outgoing_queue.hpp"

#include <gtest/gtest.h>

#include <boost/asio/buffer.hpp>
#include <string>
#include <vector>

namespace velto::relay {
namespace {

// The bytes of a gathered write, in order.
std::string bytes_of(const OutgoingQueue::Gathered& gathered) {
  // Joins every buffer in the gathered sequence so it can be compared with a slice of the expected
  // stream.
  std::string bytes;
  for (const boost::asio::const_buffer& buffer : gathered)
    bytes.append(static_cast<const char*>(buffer.data()), buffer.size());
  return bytes;
}

std::string wire_of(const std::vector<SharedFrame>& frames) {
  // The stream a socket should finally receive: each frame's wire bytes in push order.
  std::string wire;
  for (const SharedFrame& frame : frames) wire += frame->wire();
  return wire;
}

TEST(OutgoingFrame, CarriesItsLengthInTheShortestForm) {
  struct Case {
    std::size_t payload;
    std::string header;
  };
  // The header is 2 bytes up to a payload of 125, 4 bytes from 126 up to 65535, and 10 bytes from
  // 65536. A payload of 126 thus gives 130 bytes on the wire.
  const std::vector<Case> cases = {
      {0, std::string("\x81\x00", 2)},
      {125, "\x81\x7D"},
      {126, std::string("\x81\x7E\x00\x7E", 4)},
      {65535, "\x81\x7E\xFF\xFF"},
      {65536, std::string("\x81\x7F\x00\x00\x00\x00\x00\x01\x00\x00", 10)},
  };
  for (const Case& c : cases) {
    const OutgoingFrame frame(std::string(c.payload, 'p'));
    EXPECT_EQ(frame.wire().substr(0, c.header.size()), c.header) << c.payload;
    EXPECT_EQ(frame.wire().size(), c.header.size() + c.payload) << c.payload;
    EXPECT_EQ(frame.payload(), std::string(c.payload, 'p')) << c.payload;
  }
  EXPECT_EQ(OutgoingFrame("", FrameOpcode::ping).wire(), std::string("\x89\x00", 2));
}

TEST(OutgoingQueue, WritesWhatIsLeftAcrossPartialWritesAndLetsGoOfWhatIsWritten) {
  const std::vector<SharedFrame> frames = {text_frame("first"), text_frame("second frame"),
                                           text_frame("third")};
  const std::string wire = wire_of(frames);
  OutgoingQueue queue;
  // The second argument counts bytes already sent, so bytes() and gather() start 3 bytes into the
  // first frame.
  queue.push(frames[0], 3);  // the socket took three bytes straight away
  queue.push(frames[1]);
  queue.push(frames[2]);
  EXPECT_EQ(queue.bytes(), wire.size() - 3);
  EXPECT_EQ(bytes_of(queue.gather()), wire.substr(3));
  // Frames are written from where they are held, never copied.
  EXPECT_EQ(queue.gather().begin()->data(), frames[0]->wire().data() + 3);

  // After 3 + 1 bytes, the middle step takes the rest of frame 0 plus 2 bytes of frame 1, so one
  // consume crosses a frame boundary. sent is worked out again from bytes() before each step.
  for (const std::size_t step : {std::size_t{1}, frames[0]->wire().size() - 4 + 2, std::size_t{5}}) {
    const std::size_t sent = wire.size() - queue.bytes();
    queue.consume(step);
    EXPECT_EQ(bytes_of(queue.gather()), wire.substr(sent + step));
  }
  // The vector holds the only other reference, so a count of 1 proves the queue released frame 0.
  EXPECT_EQ(frames[0].use_count(), 1) << "a frame wholly written is let go";
  EXPECT_EQ(queue.frames(), 2U);
  queue.consume(queue.bytes());
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(frames[1].use_count() + frames[2].use_count(), 2);
}

TEST(OutgoingQueue, DiscardingKeepsTheFramesAWriteStillReads) {
  const std::vector<SharedFrame> frames = {text_frame("one"), text_frame("two"), text_frame("three")};
  OutgoingQueue queue;
  for (const SharedFrame& frame : frames) queue.push(frame);
  // Two bytes of frame 0 count as written, which makes frame 0 partly sent.
  queue.consume(2);
  // Dropping from index 1 returns the full wire sizes of frames 1 and 2, while the partly sent
  // frame 0 stays.
  EXPECT_EQ(queue.discard_from(1), frames[1]->wire().size() + frames[2]->wire().size());
  EXPECT_EQ(bytes_of(queue.gather()), std::string(frames[0]->wire().substr(2)));
  // Dropping from 0 then removes frame 0 as well, returning its unsent remainder of size minus 2.
  EXPECT_EQ(queue.discard_from(0), frames[0]->wire().size() - 2);
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(queue.bytes(), 0U);
  for (const SharedFrame& frame : frames) EXPECT_EQ(frame.use_count(), 1);
}

TEST(OutgoingQueue, GathersAtMostSoManyFramesIntoOneWrite) {
  OutgoingQueue queue;
  const SharedFrame frame = text_frame("x");
  // The same frame is pushed three more times than one gather may hold.
  for (std::size_t i = 0; i < OutgoingQueue::most_gathered + 3; ++i) queue.push(frame);
  const OutgoingQueue::Gathered first = queue.gather();
  EXPECT_EQ(first.count, OutgoingQueue::most_gathered);
  // Consuming the full size of the first gather leaves exactly the 3 frames past the cap.
  queue.consume(boost::asio::buffer_size(first));
  EXPECT_EQ(queue.gather().count, 3U);
}

}  // namespace
}  // namespace velto::relay
