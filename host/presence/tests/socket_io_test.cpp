/*
 * Tests send_all and recv_exact over a connected Unix stream socket pair. One test checks that
 * writing to a closed peer reports EPIPE as a std::system_error and does not kill the process. The
 * other streams 8 MiB between two threads while both are flooded with signals, and checks that
 * every byte arrives in order. stream_pair builds the pair for both tests; each test then drops
 * one end or gives each end its own thread.
 */
#include "socket_io.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <exception>
#include <system_error>
#include <thread>

#include "unique_fd.hpp"

namespace velto::presence {
namespace {

std::array<UniqueFd, 2> stream_pair() {
  std::array<int, 2> fds{-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds.data()) != 0) {
    throw std::system_error(errno, std::generic_category(), "socketpair");
  }
  // The 10-second send and receive timeouts make a stalled send or recv return instead of hanging
  // the whole test run.
  const timeval limit{.tv_sec = 10, .tv_usec = 0};
  for (const int fd : fds) {
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
  }
  // Ownership passes to UniqueFd only once setup is done. If socketpair fails, nothing was opened
  // and the exception leaves no descriptors behind.
  return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

TEST(SendAll, ClosedPeerIsAnErrorNotSigpipe) {
  auto [ours, theirs] = stream_pair();
  // Once the other end is closed, a send on `ours` fails with EPIPE. By default it also raises
  // SIGPIPE, which would end the test process before the catch is reached.
  theirs.reset();
  try {
    send_all(ours.get(), "frame");
    FAIL() << "writing to a closed peer succeeded";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), EPIPE);
  }
}

// Signals without SA_RESTART interrupt blocked transfers: send() then returns short counts or EINTR, and
// recv() EINTR. The bytes must still arrive whole and in order.
TEST(SocketIo, TransfersSurviveSignalsAndShortWrites) {
  // The handler does nothing and sa_flags stays zero, so SA_RESTART is off. The old action is kept
  // so it can be restored afterwards.
  struct sigaction interrupt {};
  interrupt.sa_handler = [](int) {};
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGUSR1, &interrupt, &previous), 0);

  // 8U << 20U is 8388608 bytes. The byte pattern repeats every 251 bytes, so a lost or repeated
  // chunk whose length is not a multiple of 251 shifts the pattern and fails the comparison.
  std::string data(8U << 20U, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) {
    data[i] = static_cast<char>(i % 251);
  }
  auto ends = stream_pair();
  UniqueFd& writer_end = ends[0];
  UniqueFd& reader_end = ends[1];
  std::atomic<int> finished = 0;
  std::exception_ptr writer_error;
  std::exception_ptr reader_error;
  std::string received;
  std::thread writer([&] {
    try {
      send_all(writer_end.get(), data);
    } catch (...) {
      writer_error = std::current_exception();
    }
    // Closing its own end when done means the other thread gets end of stream or EPIPE, not a wait
    // until its 10-second timeout.
    writer_end.reset();
    ++finished;
  });
  std::thread reader([&] {
    try {
      received = recv_exact(reader_end.get(), data.size());
    } catch (...) {
      reader_error = std::current_exception();
    }
    reader_end.reset();
    ++finished;
  });
  // The loop signals both threads every 50 µs until both have counted themselves finished. Because
  // each thread counts only after closing its end, the joins below return at once.
  while (finished < 2) {
    ::pthread_kill(writer.native_handle(), SIGUSR1);
    ::pthread_kill(reader.native_handle(), SIGUSR1);
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  writer.join();
  reader.join();
  ::sigaction(SIGUSR1, &previous, nullptr);

  EXPECT_FALSE(writer_error);
  EXPECT_FALSE(reader_error);
  // EXPECT_TRUE with a size message reports only the two lengths, rather than printing both 8 MiB
  // strings.
  EXPECT_TRUE(received == data) << "received " << received.size() << " of " << data.size() << " bytes";
}

}  // namespace
}  // namespace velto::presence
