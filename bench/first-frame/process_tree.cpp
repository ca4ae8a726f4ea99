/*
 * Reads the process table from /proc to find, measure and stop every process descended from this
 * one. all_processes takes one snapshot of each numeric /proc entry's pid and parent; descendants
 * walks that snapshot breadth-first from getpid(), while is_descendant climbs parent links upward
 * from one pid instead. descendants_memory sums the Pss line of each descendant's smaps_rollup,
 * and stop_and_reap_descendants sends SIGTERM, escalates to SIGKILL after three seconds and reaps
 * with waitpid until ECHILD. A process that exits between listing and reading is skipped, because
 * its /proc files no longer open.
 */
#include "process_tree.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

namespace velto::bench {
namespace {

using namespace std::chrono_literals;

// Only whole, positive decimal text passes, so entries such as "self" or "sys" give nullopt: "123"
// gives 123, "12a" nothing.
std::optional<pid_t> parse_pid(std::string_view text) {
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (error != std::errc{} || end != text.data() + text.size() || pid <= 0) {
    return std::nullopt;
  }
  return pid;
}

std::optional<pid_t> parent_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) {
    return std::nullopt;
  }
  // "pid (comm) state ppid ...": comm may hold spaces and parentheses, so skip to the last ')'.
  const auto comm_end = stat.rfind(')');
  if (comm_end == std::string::npos) {
    return std::nullopt;
  }
  // Whatever follows the last ')' starts with state then ppid: "42 (a) b) S 7 ..." yields 'S' and
  // 7.
  std::istringstream fields(stat.substr(comm_end + 1));
  char state = 0;
  pid_t parent = 0;
  if (!(fields >> state >> parent)) {
    return std::nullopt;
  }
  return parent;
}

struct ProcessLink {
  pid_t pid;
  pid_t parent;
};

// With the error_code overload an unreadable /proc ends the loop at once and the result is empty.
std::vector<ProcessLink> all_processes() {
  std::vector<ProcessLink> links;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const auto pid = parse_pid(entry.path().filename().string());
    if (!pid) {
      continue;
    }
    if (const auto parent = parent_of(*pid)) {
      links.push_back({*pid, *parent});
    }
  }
  return links;
}

std::optional<std::uint64_t> pss_kib_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string label;
  std::uint64_t kib = 0;
  while (in >> label) {
    if (label == "Pss:" && in >> kib) {
      return kib;
    }
    // A label other than "Pss:" has its value and the rest of its line skipped; a missing file
    // fails the first read and gives nullopt.
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return std::nullopt;
}

void signal_all(const std::vector<pid_t>& pids, int signal) {
  for (const pid_t pid : pids) {
    ::kill(pid, signal);
  }
}

}  // namespace

std::vector<pid_t> descendants() {
  const auto links = all_processes();
  // Seeded with this process so its children are found, then erased at the end; indexing rather
  // than iterators lets the list grow while it is scanned, so a grandchild appended late is
  // scanned too.
  std::vector<pid_t> tree{::getpid()};
  for (std::size_t next = 0; next < tree.size(); ++next) {
    for (const ProcessLink& link : links) {
      if (link.parent == tree[next]) {
        tree.push_back(link.pid);
      }
    }
  }
  tree.erase(tree.begin());
  return tree;
}

bool is_descendant(pid_t pid) {
  const pid_t self = ::getpid();
  // Starts at the parent, so pid itself never matches; the climb stops at init, at 0, or where a
  // parent can no longer be read.
  for (std::optional<pid_t> current = parent_of(pid); current && *current > 1;
       current = parent_of(*current)) {
    if (*current == self) {
      return true;
    }
  }
  return false;
}

TreeMemory descendants_memory() {
  TreeMemory memory;
  for (const pid_t pid : descendants()) {
    if (const auto kib = pss_kib_of(pid)) {
      memory.pss_kib += *kib;
      ++memory.processes;
    }
  }
  return memory;
}

void stop_and_reap_descendants() {
  signal_all(descendants(), SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  bool killed = false;
  while (true) {
    // Polls with WNOHANG until the deadline, then blocks; waitpid(-1) also reaps orphans handed
    // over by the subreaper setting. A result of 0 means children remain but none has exited yet.
    const pid_t reaped = ::waitpid(-1, nullptr, killed ? 0 : WNOHANG);
    if (reaped > 0 || (reaped < 0 && errno == EINTR)) {
      continue;
    }
    if (reaped < 0) {
      return;  // ECHILD: nothing is left
    }
    if (std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    } else {
      signal_all(descendants(), SIGKILL);
      killed = true;
    }
  }
}

}  // namespace velto::bench
