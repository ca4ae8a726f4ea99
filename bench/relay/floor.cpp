// The kernel's floor under the relay's fan-out: the same WebSocket frames a server sends, written to
// as many connected loopback TCP sockets as the relay has receivers, one send() per delivery, at the
// benchmark's message rate. A child process reads every socket, so this process holds nothing but
// the sends; its own CPU time over the sending phase gives deliveries per CPU-second.
//   velto-bench-floor RECEIVERS PAYLOAD_BYTES RATE SECONDS
// prints "deliveries= cpu_seconds= per_cpu_second=".
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "wire/outgoing_frame.hpp"

namespace {

// Owns one descriptor; the constructor turns a negative result from socket, accept or
// epoll_create1 into a system_error carrying errno. A moved-from object holds -1, and move
// assignment swaps, so the old descriptor closes when the source is destroyed.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {
    if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "socket");
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Descriptor() { reset(); }

  [[nodiscard]] int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

void check(int result, const char* what) {
  if (result < 0) throw std::system_error(errno, std::generic_category(), what);
}

// Room for both ends of every connection, which this process holds until it forks.
void allow_descriptors(std::size_t needed) {
  rlimit limit{};
  check(::getrlimit(RLIMIT_NOFILE, &limit), "getrlimit");
  // The soft limit is raised no higher than the hard limit; if that is still too low, a later
  // socket or accept fails and its Descriptor throws.
  if (limit.rlim_cur >= needed) return;
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, needed);
  check(::setrlimit(RLIMIT_NOFILE, &limit), "setrlimit");
}

struct Connections {
  std::vector<Descriptor> server_ends;
  std::vector<Descriptor> client_ends;
};

Connections connect_pairs(std::size_t count) {
  Descriptor listener(::socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  socklen_t length = sizeof address;
  // The zeroed address has port 0, so the kernel picks a free loopback port, which getsockname
  // writes back into address for connect.
  check(::bind(listener.get(), generic, length), "bind");
  check(::listen(listener.get(), SOMAXCONN), "listen");
  check(::getsockname(listener.get(), generic, &length), "getsockname");
  Connections connections;
  for (std::size_t i = 0; i < count; ++i) {
    Descriptor client(::socket(AF_INET, SOCK_STREAM, 0));
    // On loopback connect completes through the listen backlog before accept, and connecting one
    // at a time makes each accept return the peer of the socket just connected.
    check(::connect(client.get(), generic, length), "connect");
    connections.server_ends.emplace_back(::accept(listener.get(), nullptr, nullptr));
    connections.client_ends.push_back(std::move(client));
  }
  return connections;
}

// Reads every socket until each has ended; returns the bytes read.
std::uint64_t read_all(const std::vector<Descriptor>& sockets) {
  const Descriptor poll(::epoll_create1(0));
  for (const Descriptor& socket : sockets) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = socket.get();
    check(::epoll_ctl(poll.get(), EPOLL_CTL_ADD, socket.get(), &event), "epoll_ctl");
  }
  std::uint64_t total = 0;
  std::size_t open = sockets.size();
  // Epoll is level-triggered, so a socket with more than 64 KiB pending is simply reported again
  // on the next wait.
  std::vector<char> buffer(std::size_t{64} * 1024);
  std::array<epoll_event, 64> ready{};
  while (open > 0) {
    const int count = ::epoll_wait(poll.get(), ready.data(), static_cast<int>(ready.size()), -1);
    if (count < 0 && errno == EINTR) continue;
    check(count, "epoll_wait");
    for (const epoll_event& event : std::span(ready).first(static_cast<std::size_t>(count))) {
      const ssize_t bytes = ::read(event.data.fd, buffer.data(), buffer.size());
      if (bytes > 0) {
        total += static_cast<std::uint64_t>(bytes);
      } else if (bytes == 0 || errno != EAGAIN) {
        check(::epoll_ctl(poll.get(), EPOLL_CTL_DEL, event.data.fd, nullptr), "epoll_ctl");
        --open;
      }
    }
  }
  return total;
}

double cpu_seconds() {
  rusage usage{};
  check(::getrusage(RUSAGE_SELF, &usage), "getrusage");
  // RUSAGE_SELF counts only this process, not the forked reader.
  const auto seconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void send_whole(int socket, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a vanished reader into an EPIPE error that check throws, instead of a
    // SIGPIPE that would kill the process; a partial send is finished by looping.
    const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    check(static_cast<int>(sent), "send");
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

std::size_t positive(const char* text, const char* what) {
  char* end = nullptr;
  // Text with no digits, trailing characters or the value 0 is rejected.
  const unsigned long value = std::strtoul(text, &end, 10);
  if (end == text || *end != '\0' || value == 0) throw std::invalid_argument(std::string("bad ") + what);
  return value;
}

int run(std::span<char*> args) {
  const std::size_t receivers = positive(args[1], "RECEIVERS");
  const velto::relay::OutgoingFrame frame(std::string(positive(args[2], "PAYLOAD_BYTES"), 'x'));
  const std::size_t rate = positive(args[3], "RATE");
  // For example RATE 1000 and SECONDS 10 give 10000 messages.
  const std::size_t messages = rate * positive(args[4], "SECONDS");

  // Both ends of every connection plus room for the listener, pipe, epoll and standard streams:
  // 500 receivers need 1016.
  allow_descriptors(2 * receivers + 16);
  Connections connections = connect_pairs(receivers);
  std::array<int, 2> report{};
  check(::pipe(report.data()), "pipe");
  const pid_t reader = ::fork();
  check(reader, "fork");
  if (reader == 0) {
    // The reader must drop its copies of the server ends, or they would stay open and its reads
    // would never see end of stream.
    connections.server_ends.clear();
    const std::uint64_t total = read_all(connections.client_ends);
    const bool written = ::write(report[1], &total, sizeof total) == sizeof total;
    ::_exit(written ? 0 : 1);
  }
  // Closing the write end here lets the later read return early with nothing if the reader dies
  // without reporting.
  connections.client_ends.clear();
  ::close(report[1]);

  const double cpu_before = cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t message = 0; message < messages; ++message) {
    // Message k is due at start plus k/rate seconds, e.g. k·1000 µs at rate 1000; absolute
    // deadlines keep a late send from delaying all later ones, and a late loop does not sleep.
    std::this_thread::sleep_until(start + std::chrono::microseconds(message * 1'000'000 / rate));
    for (const Descriptor& socket : connections.server_ends) send_whole(socket.get(), frame.wire());
  }
  // CPU time covers only the sending loop, not connection setup or the shutdown below.
  const double cpu = cpu_seconds() - cpu_before;

  // Closing the server ends gives the reader end of stream on every socket, which ends read_all
  // and its report.
  connections.server_ends.clear();
  std::uint64_t read = 0;
  const bool reported = ::read(report[0], &read, sizeof read) == sizeof read;
  ::close(report[0]);
  int status = 0;
  check(::waitpid(reader, &status, 0), "waitpid");
  // Every delivery is one whole frame, so the reader must have counted deliveries times the frame
  // size, e.g. 10000 messages to 100 receivers of a 64-byte frame make 64000000 bytes.
  const std::uint64_t deliveries = std::uint64_t{messages} * receivers;
  if (!reported || read != deliveries * frame.wire().size()) {
    std::fputs("velto-bench-floor: the reader did not receive every frame\n", stderr);
    return 1;
  }
  std::printf("deliveries=%llu cpu_seconds=%.3f per_cpu_second=%.0f\n",
              static_cast<unsigned long long>(deliveries), cpu, static_cast<double>(deliveries) / cpu);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<char*> args(argv, static_cast<std::size_t>(argc));
  // Usage errors exit with 2, failures during the run with 1.
  if (args.size() != 5) {
    std::fputs("usage: velto-bench-floor RECEIVERS PAYLOAD_BYTES RATE SECONDS\n", stderr);
    return 2;
  }
  try {
    return run(args);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "velto-bench-floor: %s\n", error.what());
    return 1;
  }
}
