/*
 * Runs a private PostgreSQL for the tests. The constructor finds the binaries and runs initdb into
 * the data folder inside dir_, as "nobody" when the tests run as root. It then calls start(),
 * which launches postgres on a loopback port and polls it until it answers. Both programs are
 * launched by spawn(), which ties each child's life to the calling thread, and wait_for() reaps
 * them. start() sets port_ and pid_, which url(), the ping loop and the destructor read.
 * new_database() and execute() reach the running server through url(), with one connection per
 * call, and shared_postgres() keeps one server for the whole test binary.
 */
#include "postgres_server.hpp"

#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "free_port.hpp"

namespace velto::test_support {
namespace {

namespace fs = std::filesystem;

constexpr const char* superuser = "velto";
// Applies to each attempt in start(): how long one postgres process may take to answer a ping
// before it is killed and another port is tried.
constexpr auto start_deadline = std::chrono::seconds(60);  // generous: two busy cores

// Where initdb and postgres are: pg_config's answer, else the newest of Debian's versions.
fs::path postgres_bin() {
  std::array<char, 4096> line{};
  // The whole of pg_config's output is read and stripped of its trailing newline and spaces, and
  // it is used only if initdb really sits in that folder.
  std::string answer;
  if (FILE* pipe = ::popen("pg_config --bindir 2>/dev/null", "r")) {
    while (std::fgets(line.data(), line.size(), pipe) != nullptr) answer += line.data();
    ::pclose(pipe);
  }
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == ' ')) answer.pop_back();
  if (!answer.empty() && fs::exists(fs::path(answer) / "initdb")) return answer;
  fs::path newest;
  // The error_code form turns a missing /usr/lib/postgresql into an empty loop rather than an
  // exception, so the caller gets the clearer error below.
  std::error_code missing;
  for (const auto& version : fs::directory_iterator("/usr/lib/postgresql", missing)) {
    const fs::path bin = version.path() / "bin";
    // Keeps the greatest path among the version folders that hold initdb.
    if (fs::exists(bin / "initdb") && (newest.empty() || bin > newest)) newest = bin;
  }
  if (newest.empty()) {
    throw std::runtime_error(
        "PostgreSQL is not installed (no initdb from pg_config or under /usr/lib/postgresql/*/bin); "
        "scripts/bootstrap installs it");
  }
  return newest;
}

// Who the server runs as: nobody when we are root, else ourselves (nothing to change).
struct Account {
  uid_t uid;
  gid_t gid;
};
std::optional<Account> unprivileged_account() {
  // A non-root user runs the server as itself, so nullopt means no setuid, setgid or chown
  // anywhere.
  if (::geteuid() != 0) return std::nullopt;
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr)
    throw std::runtime_error("running as root, and there is no user \"nobody\" to run PostgreSQL as");
  return Account{nobody->pw_uid, nobody->pw_gid};
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Starts `argv` as `account`, its output appended to `log`. It is sent SIGQUIT (PostgreSQL's
// immediate shutdown) should this thread end first, so no server outlives a crashed test.
pid_t spawn(const std::vector<std::string>& argv, const std::optional<Account>& account,
            const fs::path& log) {
  // O_CLOEXEC keeps this descriptor out of other children, while the dup2 copies in the child lack
  // that flag and so survive exec. O_APPEND lets each retry in start() add to the same file
  // instead of overwriting it.
  const int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (log_fd < 0) throw std::runtime_error("cannot open " + log.string());
  if (account && ::fchown(log_fd, account->uid, account->gid) != 0) {
    ::close(log_fd);
    throw std::runtime_error("cannot hand " + log.string() + " to nobody");
  }
  // execv wants a null-terminated array of char*. These pointers borrow argv's strings, which the
  // child has in its own copy of memory until exec.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // Taken before fork so that the child can tell whether its parent has already gone.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    const bool ready = ::dup2(log_fd, STDOUT_FILENO) >= 0 && ::dup2(log_fd, STDERR_FILENO) >= 0 &&
                       (!account || (::setgroups(0, nullptr) == 0 && ::setgid(account->gid) == 0 &&
                                     ::setuid(account->uid) == 0)) &&
                       ::prctl(PR_SET_PDEATHSIG, SIGQUIT) == 0 && ::getppid() == parent;
    // PR_SET_PDEATHSIG only covers a death that happens after prctl. If the parent ended between
    // fork and prctl, getppid no longer matches, and the child quits instead of running unwatched.
    // Any failed step, or an execv that returns, ends in exit status 127.
    if (ready) ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(log_fd);
  // log_fd is closed before this check, so a failed fork leaks no descriptor.
  if (pid < 0) throw std::runtime_error("fork failed");
  return pid;
}

// Blocks until the child exits, retrying whenever a signal interrupts waitpid. It returns the raw
// status for the WIFEXITED-style macros.
int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// A deleter for unique_ptr, so the connection is finished on every way out of execute, including
// throws.
struct Finish {
  void operator()(PGconn* conn) const { PQfinish(conn); }
};

}  // namespace

// bin_ is declared before dir_, so a missing PostgreSQL throws before any temporary folder is
// made.
PostgresServer::PostgresServer() : bin_(postgres_bin()) {
  // The server is stopped when the thread that started it ends, so that must be the main one.
  if (::gettid() != ::getpid())
    throw std::runtime_error("start the PostgreSQL test server from the main thread");
  const auto account = unprivileged_account();
  // The folder must belong to the account, because initdb creates data inside it and postgres puts
  // its socket there.
  if (account && ::chown(dir_.path().c_str(), account->uid, account->gid) != 0) {
    throw std::runtime_error("cannot hand " + dir_.path().string() + " to nobody");
  }
  const fs::path log = dir_.path() / "initdb.log";
  // Trust authentication and the fixed superuser let url() connect with no password. --no-sync
  // skips initdb's flush to disk.
  const pid_t initdb = spawn(
      {(bin_ / "initdb").string(), "--pgdata=" + dir_.file("data"), std::string("--username=") + superuser,
       "--auth=trust", "--encoding=UTF8", "--locale=C", "--no-sync", "--no-instructions"},
      account, log);
  const int status = wait_for(initdb);
  // Only a normal exit with status 0 counts. A signal, or the 127 from spawn, is reported together
  // with initdb's log.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("initdb failed:\n" + read_file(log));
  }
  start();
}

void PostgresServer::start() {
  const auto account = unprivileged_account();
  const fs::path log = dir_.path() / "postgres.log";
  constexpr int attempts = 5;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    port_ = free_port();
    // -k puts the Unix socket in the folder that url() names as host, -h opens TCP on loopback
    // only, -F turns off fsync, and the two -c settings cut further disk writes.
    pid_ = spawn(
        {(bin_ / "postgres").string(), "-D", dir_.file("data"), "-k", dir_.path().string(), "-h", "127.0.0.1",
         "-p", std::to_string(port_), "-F", "-c", "full_page_writes=off", "-c", "synchronous_commit=off"},
        account, log);
    // The postgres database always exists after initdb, so it serves as the target for the ping.
    const std::string ping = url("postgres");
    const auto deadline = std::chrono::steady_clock::now() + start_deadline;
    while (std::chrono::steady_clock::now() < deadline) {
      if (PQping(ping.c_str()) == PQPING_OK) return;
      int status = 0;
      // With WNOHANG, waitpid returns the pid only once the child has exited. Clearing pid_ keeps
      // the destructor from signalling a process that has already been reaped.
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;  // its port was taken, most likely: try another
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The process was still running when the deadline passed, so it is stopped and reaped before
    // the next port is tried.
    if (pid_ > 0) {
      ::kill(pid_, SIGQUIT);
      wait_for(pid_);
      pid_ = -1;
    }
  }
  // The log holds the output of every attempt, each appended after the last.
  throw std::runtime_error("PostgreSQL did not start:\n" + read_file(log));
}

// pid_ stays -1 when start() never succeeded, so there is nothing to stop.
PostgresServer::~PostgresServer() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGQUIT);  // immediate shutdown: nothing here is worth keeping
  wait_for(pid_);
}

// A host that is a folder makes libpq use the Unix socket inside it, and the socket's file name
// carries the port: for port 54321 it is .s.PGSQL.54321 in that folder.
std::string PostgresServer::url(const std::string& database) const {
  return "postgresql:///" + database + "?host=" + dir_.path().string() + "&port=" + std::to_string(port_) +
         "&user=" + superuser;
}

// Names count up from store_1 and are never reused by one server, and template0 yields an empty
// database. The command runs in the postgres database because that one always exists.
std::string PostgresServer::new_database() {
  const std::string name = "store_" + std::to_string(++databases_);
  execute("postgres", "CREATE DATABASE " + name + " TEMPLATE template0");
  return name;
}

// A fresh connection for every call, so no session setting from one call carries into the next.
void PostgresServer::execute(const std::string& database, const std::string& sql) const {
  const std::unique_ptr<PGconn, Finish> conn(PQconnectdb(url(database).c_str()));
  if (PQstatus(conn.get()) != CONNECTION_OK) {
    throw std::runtime_error(std::string("cannot reach the test server: ") + PQerrorMessage(conn.get()));
  }
  PGresult* result = PQexec(conn.get(), sql.c_str());
  const ExecStatusType status = PQresultStatus(result);
  // Copied before PQclear, which frees this text along with the result.
  const std::string message = PQresultErrorMessage(result);
  PQclear(result);
  // When sql holds several statements, PQexec returns only the last result, so that result's
  // status is the one checked.
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw std::runtime_error(sql + ": " + message);
}

// A function-local static, built on the first call and destroyed at exit, which stops the server.
// The first call must come from the main thread.
PostgresServer& shared_postgres() {
  static PostgresServer server;
  return server;
}

}  // namespace velto::test_support
