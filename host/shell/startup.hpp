#pragma once

#include "app_config.hpp"

namespace velto {

// Exit statuses of the host. Every failure is fatal and explained by one line on standard error.
inline constexpr int exit_ok = 0;
inline constexpr int exit_failed = 1;                  // no thread, no window system, no window
inline constexpr int exit_configuration_failed = 101;  // building the configuration threw

// The start-up routine: builds the configuration with `make_config`, opens the window and runs until
// it is closed. Returns the process's exit status.
int run_host(AppConfig (*make_config)() = make_app_config);

}  // namespace velto
