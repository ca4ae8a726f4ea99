#pragma once
// The platform seam: everything that needs a windowing toolkit sits behind these two classes, so a
// backend for another platform is one more folder beside gtk/ (GTK 3 + WebKitGTK, for Linux).
//
// Errors in the host: inside a unit, exceptions; across a seam, values (an optional, an outcome, a
// refusal). Only a failure that ends the host is thrown across, to start-up, which reports it and exits.
#include <memory>
#include <stdexcept>

#include "app_config.hpp"
#include "credential_store.hpp"

namespace velto {

// A toolkit failure that stops the host: it cannot start, or a window cannot be made.
class WindowSystemError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One top-level window with its web view. Destroying it closes the window.
class Window {
 public:
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  Window(Window&&) = delete;
  Window& operator=(Window&&) = delete;
  virtual ~Window() = default;
};

// The toolkit, started once per process on the main thread.
class WindowSystem {
 public:
  WindowSystem() = default;
  WindowSystem(const WindowSystem&) = delete;
  WindowSystem& operator=(const WindowSystem&) = delete;
  WindowSystem(WindowSystem&&) = delete;
  WindowSystem& operator=(WindowSystem&&) = delete;
  virtual ~WindowSystem() = default;

  // Makes the window of one table row, its web view already loading the start page.
  virtual std::unique_ptr<Window> open_window(const WindowConfig& window) = 0;

  // Dispatches window events until the last window has been closed.
  virtual void run_until_closed() = 0;
};

// Throws WindowSystemError when the toolkit cannot start (for example, no display). `credentials`
// keeps the pages' secrets and must outlive the window system.
std::unique_ptr<WindowSystem> start_window_system(const AppConfig& config, CredentialStore& credentials);

}  // namespace velto
