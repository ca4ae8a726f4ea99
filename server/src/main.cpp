/*
 * Entry point of the relay binary. The first argument selects the migrate or backup subcommand,
 * and otherwise all arguments are server options. Serving sets up libsodium, metrics, the store,
 * optional TLS, connection limits, one I/O thread, an optional cluster node, the relay runner, and
 * operator and client listeners, then blocks until SIGINT or SIGTERM. Shutdown stops the listeners
 * and the runner, waits up to a grace period for sessions and cluster leave, then stops and joins
 * the I/O thread. Exit status is 0 for success or help, 2 for a bad command line and 1 for a
 * failure.
 */
#include <sodium.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cluster/cluster_node.hpp"
#include "domain/limits.hpp"
#include "net/backup_options.hpp"
#include "net/connection_gate.hpp"
#include "net/listener.hpp"
#include "net/migrate_options.hpp"
#include "net/options.hpp"
#include "net/relay_runner.hpp"
#include "net/send_budget.hpp"
#include "net/stderr_log.hpp"
#include "net/tls_context.hpp"
#include "ops/metrics.hpp"
#include "ops/metrics_text.hpp"
#include "ops/ops_listener.hpp"
#include "store/pg_migration.hpp"
#include "store/pg_store.hpp"
#include "store/pg_url.hpp"
#include "store/sqlite_backup.hpp"
#include "store/sqlite_store.hpp"

namespace velto::relay {
namespace {

namespace asio = boost::asio;

// How long shutdown waits for clients to answer the close before it stops regardless.
constexpr auto shutdown_grace = std::chrono::seconds(5);

// An empty store URL selects the SQLite file named by `database`. Otherwise PostgreSQL is used
// with the configured number of connections, and keep_order is set only when clustering.
std::unique_ptr<Store> open_store(const Options& options) {
  if (options.store.empty()) return std::make_unique<SqliteStore>(options.database);
  auto store = std::make_unique<PgStore>(options.store, options.limits.store_connections);
  if (options.cluster) store->keep_order(options.cluster->longest_order_wait);
  return store;
}

// A node's name unless given: this host's and the port, the same when it restarts.
ClusterSettings cluster_settings(const Options& options) {
  ClusterSettings settings = *options.cluster;
  if (settings.node_id.empty()) {
    std::array<char, 256> host{};
    // The buffer starts zeroed and gethostname gets one byte less than its size, so the string
    // read from it always ends within the array. For example, host "node1" on port 9000 gives
    // "node1:9000".
    if (::gethostname(host.data(), host.size() - 1) != 0)
      throw std::runtime_error("cannot read the host name");
    settings.node_id = std::string(host.data()) + ":" + std::to_string(options.port);
  }
  return settings;
}

std::string shown(const asio::ip::tcp::endpoint& endpoint) {
  const auto address = endpoint.address();
  return (address.is_v6() ? "[" + address.to_string() + "]" : address.to_string()) + ":" +
         std::to_string(endpoint.port());
}

Gauges gauges_now(const Relay& relay, const ConnectionGate& gate, const SendBudget& send_budget) {
  const Relay::PasswordJobs jobs = relay.password_jobs();
  // The values are listed in the order of the Gauges fields, so reordering either side mixes the
  // readings.
  return {gate.open(),
          relay.hub().signed_in_users(),
          relay.hub().signed_in_connections(),
          send_budget.waiting(),
          jobs.sign_ins,
          jobs.registrations};
}

// The health and metrics endpoint, beside the relay on its I/O thread.
std::shared_ptr<OpsListener> listen_for_operators(asio::io_context& io, const Options& options,
                                                  const Limits& limits, OpsSources sources) {
  const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(options.metrics_bind), options.metrics_port);
  try {
    return std::make_shared<OpsListener>(io, endpoint, std::move(sources),
                                         OpsBounds{limits.ops_connections, limits.ops_request_timeout,
                                                   limits.ops_request_bytes, limits.health_store_timeout});
  } catch (const boost::system::system_error& failure) {
    // A bind failure is rethrown with the address and port, so run logs it and exits with 1.
    throw std::runtime_error("cannot serve metrics on " + options.metrics_bind + " port " +
                             std::to_string(options.metrics_port) + ": " + failure.code().message());
  }
}

int serve(const Options& options, StderrLog& log) {
  // This runs before anything else in the server, since tokens and Base64 checks in the handlers
  // call libsodium.
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
  // Before the store, which reports to it until it is gone.
  Metrics metrics;
  const std::unique_ptr<Store> store = open_store(options);
  // Each store statement's duration is recorded in metrics, which outlive the store because they
  // are declared first.
  store->time_statements([&metrics](std::chrono::nanoseconds took) { metrics.store_statement(took); });
  std::optional<asio::ssl::context> tls;
  if (options.tls_certificate) tls.emplace(make_tls_context(*options.tls_certificate, *options.tls_key));
  Limits limits = options.limits;
  // The connection limit is adjusted by connections_within_descriptor_limit, and the startup log
  // below reports the adjusted value.
  limits.max_connections = connections_within_descriptor_limit(limits.max_connections);
  // hardware_concurrency may report 0, so it is raised to 1. The runner then gets half the cores,
  // at least one: 8 cores give 4 and 1 core gives 1.
  const unsigned cores = std::max(1U, std::thread::hardware_concurrency());

  // Declared before the I/O context: sessions still queued in it are destroyed with it.
  std::atomic<std::size_t> live_sessions{0};
  ConnectionGate gate(limits.max_connections, limits.max_connections_per_address, log, metrics);
  SendBudget send_budget(limits.max_queued_bytes_total);
  // One I/O thread for every connection and the relay core: the core is one thread's work anyway
  // (it orders everything), and with the sessions beside it a frame reaches its socket without a
  // hand-off between threads. Password hashing has threads of its own.
  asio::io_context io(1);
  std::optional<ClusterNode> node;
  // The node is built before the runner because the runner is handed a pointer to it, or null when
  // not clustering.
  if (options.cluster) node.emplace(io, *store, cluster_settings(options), log);
  RelayRunner runner(io, *store, limits, log, std::max(1U, cores / 2), node ? &*node : nullptr, &metrics);
  // The first source renders metrics with live gauges on each request. The second runs the
  // runner's store check and reports through the callback.
  const auto ops = listen_for_operators(
      io, options, limits,
      {[&] { return metrics_text(metrics, gauges_now(runner.relay(), gate, send_budget)); },
       [&runner](auto done) { runner.check_store(std::move(done)); }});
  // The endpoint is read back from the socket, so the log shows the address actually bound.
  log.server_event("metrics on http://" + shown(ops->local_endpoint()));
  const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(options.bind), options.port);
  std::shared_ptr<Listener> listener;
  try {
    listener = std::make_shared<Listener>(
        io, endpoint, SessionServices{runner, limits, log, live_sessions, gate, send_budget, metrics},
        tls ? &*tls : nullptr, options.trusted_proxies);
  } catch (const boost::system::system_error& failure) {
    throw std::runtime_error("cannot listen on " + options.bind + " port " + std::to_string(options.port) +
                             ": " + failure.code().message());
  }
  // Only the host part of a PostgreSQL URL is shown, via describe_store_url.
  log.server_event(std::string("listening on ") + (tls ? "wss://" : "ws://") +
                   shown(listener->local_endpoint()) + " with " +
                   (options.store.empty() ? "database " + options.database
                                          : "store " + describe_store_url(options.store)));
  log.server_event("at most " + std::to_string(limits.max_connections) + " connections, " +
                   std::to_string(limits.max_connections_per_address) + " per address");
  // Both listeners only queue their accepts here; nothing is served until the I/O thread starts
  // below.
  listener->run();
  ops->run();

  std::promise<int> stop_signal;
  // The signal set is registered before the I/O thread runs, so an early SIGINT or SIGTERM still
  // fulfils the promise.
  asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait(
      [&stop_signal](boost::system::error_code /*error*/, int signal) { stop_signal.set_value(signal); });
  // The work guard keeps io.run from returning while handlers are briefly idle during shutdown,
  // until it is reset below.
  auto work = asio::make_work_guard(io);
  std::promise<void> left_cluster;
  std::jthread io_thread([&io] { io.run(); });
  // Under systemd (Type=notify) "systemctl start" returns now; elsewhere this does nothing.
  sd_notify(0, "READY=1");

  // The main thread blocks here until a signal arrives, and all serving happens on io_thread
  // meanwhile.
  const int signal = stop_signal.get_future().get();
  log.server_event(std::string("shutting down on ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT"));
  sd_notify(0, "STOPPING=1");
  // New connections and operator requests stop before the runner shuts down, so nobody joins while
  // existing sessions are being closed.
  listener->stop();
  ops->stop();
  runner.shutdown();
  const auto deadline = std::chrono::steady_clock::now() + shutdown_grace;
  // The loop polls every 10 ms until every session has ended or the grace period passes.
  while (live_sessions > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (node) {
    // leave is posted to the I/O thread, which owns the node. It waits only until the same
    // deadline, so slow sessions leave less time for leaving the cluster.
    asio::post(io, [&node, &left_cluster] { node->leave([&left_cluster] { left_cluster.set_value(); }); });
    left_cluster.get_future().wait_until(deadline);
  }
  // Releasing the guard and stopping the context drops handlers that have not run, so join returns
  // even if clients or the cluster never answered.
  work.reset();
  io.stop();
  io_thread.join();
  log.server_event("stopped");
  return 0;
}

// A subcommand's help, refusal of its command line, or work, and its exit status.
template <class Parsed, class Work>
int subcommand(std::string_view name, const std::variant<Parsed, ShowHelp, OptionsError>& parsed,
               const std::string& usage, const Work& work) {
  // Help goes to stdout with status 0. A bad command line gives status 2, and any exception from
  // the work gives status 1.
  if (std::holds_alternative<ShowHelp>(parsed)) {
    std::cout << usage;
    return 0;
  }
  if (const auto* error = std::get_if<OptionsError>(&parsed)) {
    std::cerr << "velto-relay " << name << ": " << error->message << "\nTry 'velto-relay " << name
              << " --help'.\n";
    return 2;
  }
  try {
    work(std::get<Parsed>(parsed));
    return 0;
  } catch (const std::exception& failure) {
    std::cerr << "velto-relay " << name << ": " << failure.what() << "\n";
    return 1;
  }
}

int migrate(std::span<const std::string_view> arguments) {
  return subcommand(
      "migrate", parse_migrate_options(arguments), migrate_usage(), [](const MigrateOptions& options) {
        // One line is printed per copied table with its row count, then a summary line.
        for (const MigratedTable& table : migrate_sqlite_to_postgres(options.from, options.to)) {
          std::cout << table.name << ": " << table.rows << " rows\n";
        }
        std::cout << "copied " << options.from << " into " << describe_store_url(options.to) << "\n";
      });
}

int backup(std::span<const std::string_view> arguments) {
  return subcommand("backup", parse_backup_options(arguments), backup_usage(),
                    [](const BackupOptions& options) {
                      back_up_sqlite(options.from, options.to);
                      std::cout << "copied " << options.from << " into " << options.to << "\n";
                    });
}

int run(std::span<const std::string_view> arguments) {
  // Only the first argument selects a subcommand, which then sees the remaining arguments.
  // Anything else is parsed as server options.
  if (!arguments.empty() && arguments.front() == "migrate") return migrate(arguments.subspan(1));
  if (!arguments.empty() && arguments.front() == "backup") return backup(arguments.subspan(1));
  const auto parsed = parse_options(arguments);
  if (std::holds_alternative<ShowHelp>(parsed)) {
    std::cout << usage();
    return 0;
  }
  if (const auto* error = std::get_if<OptionsError>(&parsed)) {
    std::cerr << "velto-relay: " << error->message << "\nTry 'velto-relay --help'.\n";
    return 2;
  }
  StderrLog log;
  try {
    // Any exception escaping serve, such as a failure to bind or open the store, is logged as an
    // error and gives exit status 1.
    return serve(std::get<Options>(parsed), log);
  } catch (const std::exception& failure) {
    log.server_event(failure.what(), LogLevel::error);
    return 1;
  }
}

}  // namespace
}  // namespace velto::relay

int main(int argc, char** argv) {
  const std::span<char*> raw(argv, static_cast<std::size_t>(argc));
  // The program name in argv[0] is dropped, so run sees only the arguments.
  const std::vector<std::string_view> arguments(raw.begin() + 1, raw.end());
  return velto::relay::run(arguments);
}
