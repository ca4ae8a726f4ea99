/*
 * Runs a private redis-server for the tests on a loopback port, with snapshots and the append-only
 * file turned off. The constructor finds the program on PATH and calls start_on() with up to five
 * ports from free_port(). start_on() forks the server with its output going to redis.log, then
 * sends PING until it gets an answer, the child exits, or the deadline passes. stop() uses
 * SIGKILL, so data is lost as in a crash, and start() brings the server back on the stored port_.
 * pid_ is positive only while a server is running.
 */
#include "redis_server.hpp"

#include <fcntl.h>
#include <hiredis/hiredis.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#include "free_port.hpp"

namespace velto::test_support {
namespace {

namespace fs = std::filesystem;

// Applies to each start_on() call, and also to start()'s total wait for the old port to come free.
constexpr auto start_deadline = std::chrono::seconds(30);  // generous: two busy cores

// Tries each PATH entry in order and takes the first executable. With PATH=/usr/local/bin:/usr/bin
// it tries /usr/local/bin/redis-server, then /usr/bin/redis-server; with no PATH set it tries
// /usr/bin and /bin.
std::string find_redis_server() {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
  while (!dirs.empty()) {
    const auto colon = dirs.find(':');
    const fs::path candidate = fs::path(dirs.substr(0, colon)) / "redis-server";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    // After the last entry, find returns npos, which empties the view and ends the loop.
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
  }
  throw std::runtime_error("redis-server is not installed; scripts/bootstrap installs it");
}

bool answers_ping(std::uint16_t port) {
  // One second to connect, so a port with no listener yet is given up quickly and the polling loop
  // carries on.
  const timeval timeout{1, 0};
  const std::unique_ptr<redisContext, decltype(&redisFree)> context(
      redisConnectWithTimeout("127.0.0.1", port, timeout), &redisFree);
  if (!context || context->err != 0) return false;
  auto* reply = static_cast<redisReply*>(redisCommand(context.get(), "PING"));
  // Only a status reply reading PONG counts; an error reply or no reply means not ready.
  const bool pong =
      reply != nullptr && reply->type == REDIS_REPLY_STATUS && std::string_view(reply->str) == "PONG";
  freeReplyObject(reply);
  return pong;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// Another process can take a free port before redis-server binds it, so each failure gets a new
// port.
RedisServer::RedisServer() : program_(find_redis_server()) {
  // The server is stopped when the thread that started it ends, so that must be the main one.
  if (::gettid() != ::getpid()) throw std::runtime_error("start the Redis test server from the main thread");
  constexpr int attempts = 5;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (start_on(free_port())) return;
  }
  // Every attempt appends to redis.log, so the output of all of them is shown.
  throw std::runtime_error("redis-server did not start:\n" + read_file(dir_.path() / "redis.log"));
}

RedisServer::~RedisServer() { stop(); }

// SIGKILL gives Redis no chance to save or shut down. The loop reaps the child, retrying when a
// signal interrupts waitpid.
void RedisServer::stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

void RedisServer::start() {
  // Does nothing while the server is running.
  if (pid_ > 0) return;
  // The port may linger a moment after the kill.
  const auto deadline = std::chrono::steady_clock::now() + start_deadline;
  // Reuses port_ so that clients built from port() reach the restarted server. The retries are 100
  // ms apart, and the deadline is checked only after a failed start_on(), which can itself take up
  // to start_deadline.
  while (!start_on(port_)) {
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("redis-server did not start again:\n" + read_file(dir_.path() / "redis.log"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

bool RedisServer::start_on(std::uint16_t port) {
  // Stored first, so that even a failed start leaves start() the port to try again.
  port_ = port;
  // --save with an empty value turns off snapshots and --appendonly no turns off the log file, so
  // each start is empty. --daemonize no keeps redis-server as the forked child itself, so pid_ and
  // the death signal apply to it.
  const std::vector<std::string> argv = {
      program_, "--port", std::to_string(port), "--bind",      "127.0.0.1", "--save", "", "--appendonly",
      "no",     "--dir",  dir_.path(),          "--daemonize", "no"};
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const int log =
      ::open((dir_.path() / "redis.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (log < 0) throw std::runtime_error("cannot open the Redis log");
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  // In the child, output goes to the log and SIGKILL is armed for when the forking thread ends.
  // The getppid check catches a parent that died before prctl, and any failure exits with 127.
  if (pid_ == 0) {
    // Only async-signal-safe calls from here to exec.
    if (::dup2(log, STDOUT_FILENO) >= 0 && ::dup2(log, STDERR_FILENO) >= 0 &&
        ::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && ::getppid() == parent) {
      ::execv(args[0], args.data());
    }
    ::_exit(127);
  }
  ::close(log);
  // The log descriptor is closed before this check, so a failed fork leaks nothing.
  if (pid_ < 0) throw std::runtime_error("fork failed");
  const auto deadline = std::chrono::steady_clock::now() + start_deadline;
  while (std::chrono::steady_clock::now() < deadline) {
    if (answers_ping(port)) return true;
    int status = 0;
    // An early exit is reaped here, and clearing pid_ keeps stop() from killing a pid that is
    // gone.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;  // its port was taken, most likely
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The server was still running at the deadline, so stop() kills and reaps it and leaves pid_ at
  // -1.
  stop();
  return false;
}

}  // namespace velto::test_support
