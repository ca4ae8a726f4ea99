/*
 * Tests the environment-driven parts: ipc_search_directories under controlled variables, and
 * run_presence returning early when it has nothing to hold, with its one error line read from
 * stderr. ScopedDirectoryEnvironment swaps the four directory variables for one scope, and
 * CapturedStderr points descriptor 2 at a file. Both put things back on destruction, so each test
 * leaves the process as it found it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ipc_endpoint.hpp"
#include "presence.hpp"
#include "temp_dir.hpp"

namespace velto::presence {
namespace {

using test_support::TempDir;

// The same order ipc_search_directories reads them in. DirectoryEnvironment follows these
// positions, with nullopt meaning unset.
constexpr std::array<const char*, 4> directory_variables = {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"};
using DirectoryEnvironment = std::array<std::optional<std::string>, directory_variables.size()>;

// Sets (or unsets) the directory variables for one scope and puts the old values back afterwards.
class ScopedDirectoryEnvironment {
 public:
  // Saves each old value before overwriting it, so the destructor restores it, set or unset. An
  // old empty value is saved as set-to-empty.
  explicit ScopedDirectoryEnvironment(const DirectoryEnvironment& values) {
    for (std::size_t i = 0; i < directory_variables.size(); ++i) {
      if (const char* old = std::getenv(directory_variables.at(i)); old != nullptr) {
        saved_.at(i) = old;
      }
      set(directory_variables.at(i), values.at(i));
    }
  }
  ScopedDirectoryEnvironment(const ScopedDirectoryEnvironment&) = delete;
  ScopedDirectoryEnvironment& operator=(const ScopedDirectoryEnvironment&) = delete;
  ScopedDirectoryEnvironment(ScopedDirectoryEnvironment&&) = delete;
  ScopedDirectoryEnvironment& operator=(ScopedDirectoryEnvironment&&) = delete;
  ~ScopedDirectoryEnvironment() {
    for (std::size_t i = 0; i < directory_variables.size(); ++i) {
      set(directory_variables.at(i), saved_.at(i));
    }
  }

 private:
  static void set(const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  DirectoryEnvironment saved_;
};

// Points file descriptor 2 at a file for one scope.
class CapturedStderr {
 public:
  // dup keeps a copy of the real stderr in saved_ for restore. O_TRUNC makes each capture start
  // from an empty file.
  explicit CapturedStderr(std::filesystem::path file) : file_(std::move(file)), saved_(::dup(STDERR_FILENO)) {
    const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  CapturedStderr(const CapturedStderr&) = delete;
  CapturedStderr& operator=(const CapturedStderr&) = delete;
  CapturedStderr(CapturedStderr&&) = delete;
  CapturedStderr& operator=(CapturedStderr&&) = delete;
  ~CapturedStderr() { restore(); }

  // Restores descriptor 2 first, then reads the whole file back.
  std::string finish() {
    restore();
    std::ostringstream text;
    text << std::ifstream(file_).rdbuf();
    return text.str();
  }

 private:
  // Setting saved_ to -1 makes the destructor do nothing after finish().
  void restore() {
    if (saved_ >= 0) {
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
      saved_ = -1;
    }
  }
  std::filesystem::path file_;
  int saved_;
};

TEST(IpcSearchDirectories, AreTheSetVariablesThenTmp) {
  struct Case {
    DirectoryEnvironment environment;
    std::vector<std::string> expected;
  };
  // In the second case, the unset variables and the empty TMPDIR are skipped, leaving only /b and
  // then /tmp.
  const std::vector<Case> cases = {
      {{"/run/user/7", "/a", "/b", "/c"}, {"/run/user/7", "/a", "/b", "/c", "/tmp"}},
      {{std::nullopt, "", "/b", std::nullopt}, {"/b", "/tmp"}},
  };
  for (const Case& c : cases) {
    const ScopedDirectoryEnvironment environment(c.environment);
    EXPECT_EQ(ipc_search_directories(), c.expected);
  }
}

// Checks the socket names open_ipc_socket tries in /tmp, the one directory searched whatever the
// environment says.
bool discord_socket_in_tmp() {
  for (int index = 0; index < 10; ++index) {
    if (std::filesystem::exists("/tmp/discord-ipc-" + std::to_string(index))) {
      return true;
    }
  }
  return false;
}

TEST(RunPresence, ReturnsAfterOneLineWhenThereIsNothingToHold) {
  // With a real client listening in /tmp, run_presence would connect and then loop forever.
  if (discord_socket_in_tmp()) {
    GTEST_SKIP() << "a Discord client listens in /tmp; the thread would rightly idle forever";
  }
  struct Case {
    std::string application_id;
    std::string line_prefix;
  };
  // "42" fails when the client is created. The 19-digit id gets as far as the search and finds no
  // socket, so its full line is known.
  const std::vector<Case> cases = {
      {"42", "Failed to create Discord client: "},
      {"1234567890123456789",
       "Failed to connect to Discord IPC: Couldn't connect to the Discord IPC socket\n"},
  };
  const TempDir empty;
  const std::string dir = empty.path().string();
  // Every variable points at the empty directory, leaving /tmp, checked above, as the only other
  // place searched.
  const ScopedDirectoryEnvironment environment({dir, dir, dir, dir});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.application_id);
    CapturedStderr captured(empty.path() / "stderr");

    run_presence(c.application_id);

    const std::string output = captured.finish();
    EXPECT_TRUE(output.starts_with(c.line_prefix)) << output;
    // Exactly one line: its only newline is the last character.
    EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
  }
}

}  // namespace
}  // namespace velto::presence
