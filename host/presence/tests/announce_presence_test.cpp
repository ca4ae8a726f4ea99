/*
 * Drives announce_presence against FakeIpcServer instances on sockets in temporary directories.
 * The tests check the exact bytes the client sends, which socket it picks, how it judges the
 * handshake reply, and the single error line it writes for each kind of failure. Expected frames
 * are written out as literal JSON and wrapped with ipc_frame_bytes, so they do not depend on the
 * encoder under test. Most tests drop the client before calling end(), so the server's final read
 * sees the connection close.
 */
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fake_ipc_server.hpp"
#include "presence_routine.hpp"
#include "temp_dir.hpp"

namespace velto::presence {
namespace {

using test_support::TempDir;
using testing::AfterFirstFrame;
using testing::FakeIpcServer;
using testing::ipc_frame_bytes;

constexpr std::string_view app_id = "1234567890123456789";
constexpr std::int64_t pid = 4242;
// A command-opcode READY dispatch, which the client accepts as a handshake reply.
const std::string ready_reply = ipc_frame_bytes(1, R"({"cmd":"DISPATCH","data":{"v":1},"evt":"READY"})");
// {"client_id":"1234567890123456789","v":1} is 41 (0x29) bytes.
const std::string expected_handshake =
    std::string("\x00\x00\x00\x00\x29\x00\x00\x00", 8) + R"({"client_id":"1234567890123456789","v":1})";

// Index 0 in a fresh directory is the first name open_ipc_socket tries there.
std::filesystem::path ipc_socket(const TempDir& dir, int index) {
  return dir.path() / ("discord-ipc-" + std::to_string(index));
}

std::vector<std::string> directories_of(std::initializer_list<const TempDir*> dirs) {
  std::vector<std::string> paths;
  for (const TempDir* dir : dirs) {
    paths.push_back(dir->path().string());
  }
  return paths;
}

// Members appear sorted at each level, as the payload builder's JSON library writes them. The
// nonce is passed in because it is random and has to be taken from what was received.
std::string activity_frame(std::string_view nonce) {
  return ipc_frame_bytes(
      1,
      R"({"args":{"activity":{"assets":{"large_image":"icon","large_text":"Velto"},"details":"In Velto App",)"
      R"("state":"Chatting securely"},"pid":4242},"cmd":"SET_ACTIVITY","nonce":")" +
          std::string(nonce) + R"("})");
}

// The nonce of the activity frame that follows the handshake in `received`.
std::string nonce_sent(const std::string& received) {
  // On no match it records a failure and returns an empty string, so later comparisons fail
  // instead of reading a missing group. The capture stops at the first quote, and a UUID nonce
  // contains none.
  std::smatch match;
  const std::regex nonce_member(R"re("nonce":"([^"]*)")re");
  if (!std::regex_search(received, match, nonce_member)) {
    ADD_FAILURE() << "no nonce in: " << received;
    return {};
  }
  return match[1].str();
}

// find returns the first newline, so requiring it at size()-1 rules out both an earlier line break
// and a missing final one.
void expect_one_line(const std::string& output, std::string_view prefix) {
  EXPECT_TRUE(output.starts_with(prefix) && output.size() > prefix.size()) << output;
  EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
}

TEST(AnnouncePresence, SendsTheHandshakeThenExactlyOneActivityFrame) {
  const TempDir runtime;
  FakeIpcServer server(ipc_socket(runtime, 0), ready_reply);
  std::ostringstream errors;

  auto client = announce_presence(app_id, directories_of({&runtime}), pid, errors);
  ASSERT_TRUE(client.has_value());
  // Destroying the client closes its socket, which lets the server's last read end with
  // client_closed set.
  client.reset();
  const FakeIpcServer::Session session = server.end();

  EXPECT_EQ(errors.str(), "");
  ASSERT_TRUE(session.client_closed);
  ASSERT_TRUE(session.received.starts_with(expected_handshake)) << session.received;
  const std::string nonce = nonce_sent(session.received);
  // The pattern checks the 8-4-4-4-12 layout, version digit 4 and a variant digit of 8, 9, a or b.
  EXPECT_TRUE(std::regex_match(
      nonce, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << nonce;
  EXPECT_EQ(session.received.substr(expected_handshake.size()), activity_frame(nonce));
}

TEST(AnnouncePresence, EachConnectionGetsItsOwnNonce) {
  std::vector<std::string> nonces;
  for (int run = 0; run < 2; ++run) {
    const TempDir runtime;
    FakeIpcServer server(ipc_socket(runtime, 0), ready_reply);
    std::ostringstream errors;
    // A fresh directory and server on each run, so any difference comes from the client drawing a
    // new nonce per connection.
    announce_presence(app_id, directories_of({&runtime}), pid, errors).reset();
    nonces.push_back(nonce_sent(server.end().received));
  }
  EXPECT_NE(nonces[0], nonces[1]);
}

TEST(AnnouncePresence, ConnectsToTheLowestIndexThatAccepts) {
  struct Socket {
    int directory;
    int index;
    bool listening;
  };
  struct Case {
    const char* name;
    std::vector<Socket> sockets;
    std::size_t expected;  // position in `sockets` of the one that gets the connection
  };
  // In the stale case, index 0 exists in both directories but refuses connections, so the search
  // moves to index 1, which listens only in the second directory at position 2. In the index case,
  // index 1 in the second directory beats index 3 in the first.
  const std::vector<Case> cases = {
      {"only index 2 listens", {{0, 2, true}}, 0},
      {"stale sockets are passed over", {{0, 0, false}, {1, 0, false}, {1, 1, true}}, 2},
      {"index beats directory order", {{0, 3, true}, {1, 1, true}}, 1},
      {"directory order breaks a tie", {{0, 1, true}, {1, 1, true}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir first;
    const TempDir second;
    const std::array<const TempDir*, 2> dirs{&first, &second};
    std::vector<std::unique_ptr<FakeIpcServer>> servers;
    for (const Socket& socket : c.sockets) {
      const auto path = ipc_socket(*dirs.at(static_cast<std::size_t>(socket.directory)), socket.index);
      if (socket.listening) {
        servers.push_back(std::make_unique<FakeIpcServer>(path, ready_reply));
      } else {
        // The null entry keeps servers aligned with positions in c.sockets, so i can be compared
        // with c.expected.
        testing::make_stale_socket(path);
        servers.push_back(nullptr);
      }
    }
    std::ostringstream errors;

    EXPECT_TRUE(announce_presence(app_id, directories_of({&first, &second}), pid, errors).has_value());

    EXPECT_EQ(errors.str(), "");
    for (std::size_t i = 0; i < servers.size(); ++i) {
      if (servers[i]) {
        // A server that got no connection returns from end() as soon as its eventfd wakes poll,
        // with accepted still false.
        EXPECT_EQ(servers[i]->end().accepted, i == c.expected) << "socket " << i;
      }
    }
  }
}

TEST(AnnouncePresence, HandshakeReplyDecidesTheConnection) {
  struct Case {
    const char* name;
    std::string reply;
    bool connects;
    AfterFirstFrame after = AfterFirstFrame::reply_then_read_until_client_closes;
  };
  // Two quotes plus 65534 'a' characters make a JSON string of exactly 65536 bytes; adding a space
  // makes 65537, which the cases below expect to be rejected.
  const std::string longest_string_payload = '"' + std::string(64 * 1024 - 2, 'a') + '"';
  // The last three cases hang up after their bytes. The header case sends only 3 of 8 header
  // bytes, and the payload case declares 10 bytes but sends 2, so the client's read hits end of
  // stream mid-frame.
  const std::vector<Case> cases = {
      {"command opcode", ready_reply, true},
      {"any JSON value", ipc_frame_bytes(0, "42"), true},
      {"64 KiB exactly", ipc_frame_bytes(1, longest_string_payload), true},
      {"one byte over 64 KiB", ipc_frame_bytes(1, longest_string_payload + ' '), false},
      {"not JSON", ipc_frame_bytes(1, "hello"), false},
      {"two JSON values", ipc_frame_bytes(1, "{} {}"), false},
      {"empty payload", ipc_frame_bytes(1, ""), false},
      {"invalid UTF-8 byte", ipc_frame_bytes(1, "\"\xff\""), false},
      {"overlong UTF-8", ipc_frame_bytes(1, "\"\xc0\xaf\""), false},
      {"UTF-8 surrogate", ipc_frame_bytes(1, "\"\xed\xa0\x80\""), false},
      {"non-UTF-8 outside strings", ipc_frame_bytes(1, "{\xe9}"), false},
      {"closed without reply", "", false, AfterFirstFrame::reply_then_hang_up},
      {"header cut short", std::string("\x01\x00\x00", 3), false, AfterFirstFrame::reply_then_hang_up},
      {"payload cut short", ipc_frame_bytes(1, 10, "{}"), false, AfterFirstFrame::reply_then_hang_up},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir runtime;
    FakeIpcServer server(ipc_socket(runtime, 0), c.reply, c.after);
    std::ostringstream errors;

    auto client = announce_presence(app_id, directories_of({&runtime}), pid, errors);
    const bool connected = client.has_value();
    client.reset();
    const FakeIpcServer::Session session = server.end();

    EXPECT_EQ(connected, c.connects);
    if (c.connects) {
      EXPECT_EQ(errors.str(), "");
      EXPECT_GT(session.received.size(), expected_handshake.size()) << "no activity frame";
    } else {
      expect_one_line(errors.str(), "Failed to connect to Discord IPC: ");
      // After a rejected reply the server received nothing past the handshake.
      EXPECT_EQ(session.received, expected_handshake);
    }
    // Only the reading mode waits for the client to close; the hang-up mode stops before it could
    // see that.
    if (c.after == AfterFirstFrame::reply_then_read_until_client_closes) {
      EXPECT_TRUE(session.client_closed) << "the connection was left open";
    }
  }
}

TEST(AnnouncePresence, WithoutAListeningSocketPrintsOneLine) {
  const TempDir runtime;
  std::ostringstream errors;

  // The second directory does not exist; connecting there fails just as with an absent socket, so
  // the one line carries the generic message.
  const std::vector<std::string> directories = {runtime.path().string(),
                                                (runtime.path() / "missing").string()};

  const auto client = announce_presence(app_id, directories, pid, errors);

  EXPECT_FALSE(client.has_value());
  EXPECT_EQ(errors.str(), "Failed to connect to Discord IPC: Couldn't connect to the Discord IPC socket\n");
}

TEST(AnnouncePresence, MalformedApplicationIdFailsBeforeAnyConnection) {
  // The valid id used elsewhere is 19 decimal digits. These are empty, 18 digits, 20 digits, a
  // trailing letter, a leading sign, and a quote-wrapped id.
  const std::vector<std::string> ids = {
      "",
      "123456789012345678",
      "12345678901234567890",
      "123456789012345678x",
      "-123456789012345678",
      "\"23456789012345678\"",
  };
  for (const std::string& id : ids) {
    SCOPED_TRACE(id);
    const TempDir runtime;
    FakeIpcServer server(ipc_socket(runtime, 0), ready_reply);
    std::ostringstream errors;

    EXPECT_FALSE(announce_presence(id, directories_of({&runtime}), pid, errors).has_value());

    expect_one_line(errors.str(), "Failed to create Discord client: ");
    // The id is rejected while the client is created, before any connect, so the server never
    // accepts.
    EXPECT_FALSE(server.end().accepted);
  }
}

TEST(AnnouncePresence, PeerGoneBeforeTheActivityCostsOneLine) {
  const TempDir runtime;
  // The hang-up mode stops reading before the reply, so the client's activity write fails with
  // EPIPE.
  FakeIpcServer server(ipc_socket(runtime, 0), ready_reply, AfterFirstFrame::reply_then_hang_up);
  std::ostringstream errors;

  // Reaching the checks at all shows the write did not raise SIGPIPE.
  const auto client = announce_presence(app_id, directories_of({&runtime}), pid, errors);

  // announce_presence still returns the client when only set_activity throws.
  EXPECT_TRUE(client.has_value()) << "the connection is still held after a failed activity";
  expect_one_line(errors.str(), "Failed to set Discord activity: ");
  // Only the handshake arrived, because the activity write failed.
  EXPECT_EQ(server.end().received, expected_handshake);
}

}  // namespace
}  // namespace velto::presence
