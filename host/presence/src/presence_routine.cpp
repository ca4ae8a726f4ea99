#include "presence_routine.hpp"

#include <unistd.h>

#include <chrono>
#include <exception>
#include <iostream>
#include <thread>

#include "ipc_endpoint.hpp"
#include "presence.hpp"

namespace velto::presence {
namespace {

// One write per line, so the line stays whole beside other threads' output.
void report(std::ostream& errors, std::string_view prefix, const std::exception& error) {
  errors << (std::string(prefix) + error.what() + '\n') << std::flush;
}

}  // namespace

std::optional<IpcClient> announce_presence(std::string_view application_id,
                                           std::span<const std::string> directories, std::int64_t pid,
                                           std::ostream& errors) {
  std::optional<IpcClient> client;
  try {
    client.emplace(application_id);
  } catch (const std::exception& error) {
    report(errors, "Failed to create Discord client: ", error);
    return std::nullopt;
  }
  try {
    client->connect(directories);
  } catch (const std::exception& error) {
    report(errors, "Failed to connect to Discord IPC: ", error);
    return std::nullopt;
  }
  try {
    client->set_activity(pid);
  } catch (const std::exception& error) {
    report(errors, "Failed to set Discord activity: ", error);
  }
  return client;
}

}  // namespace velto::presence

namespace velto {

void run_presence(std::string_view application_id) {
  const auto client =
      presence::announce_presence(application_id, presence::ipc_search_directories(), ::getpid(), std::cerr);
  if (!client) {
    return;
  }
  // The held client keeps the Discord client showing the activity until the process exits.
  for (;;) {
    std::this_thread::sleep_for(std::chrono::seconds(60));
  }
}

}  // namespace velto
