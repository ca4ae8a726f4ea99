#include "startup.hpp"

#include <chrono>
#include <cstddef>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>
#include <velto/settings.hpp>

#include "app_config.hpp"
#include "credential_store.hpp"
#include "presence.hpp"
#include "stack_thread.hpp"
#include "window.hpp"

namespace velto {
namespace {

// Building the configuration may recurse deeply; the main thread's stack is not ours to size.
constexpr std::size_t configuration_stack_bytes = std::size_t{8} << 20U;

// Long enough for a busy keyring, short enough that the interface soon goes on without one.
constexpr std::chrono::seconds credential_timeout{3};

void report(std::string_view what, std::string_view error) { std::cerr << what << ": " << error << '\n'; }

std::string describe(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown error";
  }
}

// The setup step: runs once the window exists, before any input. The presence thread is detached:
// nothing waits for it, and it ends with the process.
void start_presence() { std::thread(run_presence, settings::presence_app_id).detach(); }

int run_windows(const AppConfig& config) {
  try {
    // Nothing is asked of the keyring until a page asks; then its answers come on the window's loop.
    const std::unique_ptr<CredentialStore> credentials =
        open_platform_credential_store({.app_id = config.identity.app_id,
                                        .display_name = config.identity.display_name,
                                        .timeout = credential_timeout});
    const std::unique_ptr<WindowSystem> system = start_window_system(config, *credentials);
    std::vector<std::unique_ptr<Window>> windows;
    for (const WindowConfig& window : config.windows) windows.push_back(system->open_window(window));
    try {
      start_presence();
    } catch (const std::system_error& error) {
      report("failed to spawn thread", error.code().message());
      return exit_failed;
    }
    system->run_until_closed();
    return exit_ok;
  } catch (const WindowSystemError& error) {
    report("running the application failed", error.what());
    return exit_failed;
  }
}

}  // namespace

int run_host(AppConfig (*make_config)()) {
  std::optional<AppConfig> config;
  std::exception_ptr failure;
  try {
    failure = run_on_thread_with_stack(configuration_stack_bytes,
                                       [&config, make_config] { config = make_config(); });
  } catch (const std::system_error& error) {
    report("unable to create thread with 8MiB stack", error.code().message());
    return exit_failed;
  }
  if (failure) {
    report("creating the configuration failed", describe(failure));
    return exit_configuration_failed;
  }
  return run_windows(*config);
}

}  // namespace velto
