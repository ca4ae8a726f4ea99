// Start-up probe for a window program under X:
//
//   velto-first-frame [--colour RRGGBB] [--idle SECONDS] [--timeout SECONDS] -- COMMAND [ARG...]
//
// Starts COMMAND, polls one pixel of its window until it shows the page colour and prints
// "first_frame_ms=F" (from just before the spawn); then idles and prints "pss_kib=P processes=N"
// summed over the command and every process it started; finally stops and reaps all of them.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "process_tree.hpp"

namespace velto::bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Options {
  std::uint32_t colour = 0x101828;
  std::chrono::seconds idle{5};
  std::chrono::seconds timeout{30};
  std::vector<char*> command;  // null-terminated for execvp
};

template <typename Number>
Number parse_number(std::string_view text, int base, std::string_view what) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc{} || end != text.data() + text.size()) {
    throw std::invalid_argument(std::string(what) + " is not a number: " + std::string(text));
  }
  return value;
}

Options parse_options(std::span<char*> args) {
  Options options;
  std::size_t i = 1;
  for (; i < args.size() && std::string_view(args[i]) != "--"; ++i) {
    const std::string_view flag = args[i];
    if (i + 1 == args.size()) {
      throw std::invalid_argument(std::string(flag) + " needs a value");
    }
    const std::string_view value = args[++i];
    if (flag == "--colour") {
      options.colour =
          parse_number<std::uint32_t>(value.starts_with('#') ? value.substr(1) : value, 16, flag);
    } else if (flag == "--idle") {
      options.idle = std::chrono::seconds(parse_number<int>(value, 10, flag));
    } else if (flag == "--timeout") {
      options.timeout = std::chrono::seconds(parse_number<int>(value, 10, flag));
    } else {
      throw std::invalid_argument("unknown option " + std::string(flag));
    }
  }
  if (i + 1 >= args.size()) {
    throw std::invalid_argument(
        "usage: velto-first-frame [--colour RRGGBB] [--idle S] [--timeout S] -- COMMAND [ARG...]");
  }
  options.command.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
  options.command.push_back(nullptr);
  return options;
}

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

struct XFreer {
  void operator()(void* data) const { XFree(data); }
};
template <typename T>
using XPtr = std::unique_ptr<T, XFreer>;

struct ImageDestroyer {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
using ImagePtr = std::unique_ptr<XImage, ImageDestroyer>;

std::optional<pid_t> window_pid(Display* display, Window window, Atom net_wm_pid) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned long remaining = 0;
  unsigned char* raw = nullptr;
  const int status = XGetWindowProperty(display, window, net_wm_pid, 0, 1, False, AnyPropertyType, &type,
                                        &format, &items, &remaining, &raw);
  const XPtr<unsigned char> data(raw);
  if (status != Success || !data || format != 32 || items != 1) {
    return std::nullopt;
  }
  // Xlib hands 32-bit properties back as longs.
  long pid = 0;
  std::memcpy(&pid, data.get(), sizeof pid);
  return static_cast<pid_t>(pid);
}

// The largest mapped top-level window owned by the command or a process it started, or None.
// Without a window manager, top-level windows are direct children of the root.
Window find_window(Display* display) {
  const Atom net_wm_pid = XInternAtom(display, "_NET_WM_PID", False);
  Window root = 0;
  Window parent = 0;
  Window* raw_children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, XDefaultRootWindow(display), &root, &parent, &raw_children, &count) == 0) {
    return None;
  }
  const XPtr<Window> children(raw_children);
  Window found = None;
  long found_area = 0;
  for (const Window window : std::span(children.get(), count)) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable) {
      continue;
    }
    const auto owner = window_pid(display, window, net_wm_pid);
    if (!owner || !is_descendant(*owner)) {
      continue;
    }
    const long area = static_cast<long>(attributes.width) * attributes.height;
    if (area > found_area) {
      found = window;
      found_area = area;
    }
  }
  return found;
}

std::uint32_t channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) {
    return 0;
  }
  const int shift = std::countr_zero(mask);
  return static_cast<std::uint32_t>(((pixel & mask) >> shift) * 255 / (mask >> shift));
}

// The window's pixel as 0xRRGGBB. The centre column, a quarter down: the middle of the window may
// hold centred text, whose glyphs would hide the page colour.
std::optional<std::uint32_t> sample(Display* display, Window window) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable) {
    return std::nullopt;
  }
  const ImagePtr image(
      XGetImage(display, window, attributes.width / 2, attributes.height / 4, 1, 1, XAllPlanes(), ZPixmap));
  if (!image) {
    return std::nullopt;
  }
  const unsigned long pixel = XGetPixel(image.get(), 0, 0);
  return channel(pixel, image->red_mask) << 16 | channel(pixel, image->green_mask) << 8 |
         channel(pixel, image->blue_mask);
}

pid_t spawn(const std::vector<char*>& command) {
  const pid_t pid = ::fork();
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    // Should this probe die, the command must not outlive it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::execvp(command.front(), command.data());
    std::perror(command.front());
    ::_exit(127);
  }
  return pid;
}

void expect_running(pid_t command, std::string_view stage) {
  int status = 0;
  if (::waitpid(command, &status, WNOHANG) != command) {
    return;
  }
  const std::string how = WIFEXITED(status) ? "exited with status " + std::to_string(WEXITSTATUS(status))
                                            : "was killed by signal " + std::to_string(WTERMSIG(status));
  throw std::runtime_error("the command " + how + " " + std::string(stage));
}

// Stops whatever was spawned, however the measurement ends.
class SpawnedCommand {
 public:
  explicit SpawnedCommand(const std::vector<char*>& command) : pid_(spawn(command)) {}
  SpawnedCommand(const SpawnedCommand&) = delete;
  SpawnedCommand& operator=(const SpawnedCommand&) = delete;
  SpawnedCommand(SpawnedCommand&&) = delete;
  SpawnedCommand& operator=(SpawnedCommand&&) = delete;
  ~SpawnedCommand() { stop_and_reap_descendants(); }

  [[nodiscard]] pid_t pid() const { return pid_; }

 private:
  pid_t pid_;
};

double wait_for_first_frame(Display* display, const SpawnedCommand& command, const Options& options,
                            Clock::time_point start) {
  Window window = None;
  while (Clock::now() - start < options.timeout) {
    expect_running(command.pid(), "before its first frame");
    if (window == None) {
      window = find_window(display);
    }
    if (window != None) {
      const auto pixel = sample(display, window);
      if (!pixel) {
        window = None;  // unmapped or gone: look for it again
      } else if (*pixel == options.colour) {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      }
    }
    std::this_thread::sleep_for(2ms);
  }
  std::ostringstream message;
  message << "no window of the command showed #" << std::hex << std::setw(6) << std::setfill('0')
          << options.colour << " within " << std::dec << options.timeout.count() << " s";
  throw std::runtime_error(message.str());
}

int run(std::span<char*> args) {
  const Options options = parse_options(args);
  const DisplayPtr display(XOpenDisplay(nullptr));
  if (!display) {
    throw std::runtime_error("cannot open the X display (is DISPLAY set?)");
  }
  ::fcntl(XConnectionNumber(display.get()), F_SETFD, FD_CLOEXEC);
  // A window may vanish between listing and reading it; Xlib's default handler would exit on that
  // error, while the calls themselves report it through their results.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  // Helpers the command double-forks, or orphans when it dies, come back to this probe, to be
  // measured and reaped rather than left to an init that may not reap them.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);

  const Clock::time_point start = Clock::now();
  const SpawnedCommand command(options.command);
  const double first_frame_ms = wait_for_first_frame(display.get(), command, options, start);
  std::cout << "first_frame_ms=" << std::fixed << std::setprecision(1) << first_frame_ms << std::endl;

  std::this_thread::sleep_for(options.idle);
  expect_running(command.pid(), "while idle");
  const TreeMemory memory = descendants_memory();
  std::cout << "pss_kib=" << memory.pss_kib << " processes=" << memory.processes << std::endl;
  return 0;
}

}  // namespace
}  // namespace velto::bench

int main(int argc, char** argv) {
  try {
    return velto::bench::run(std::span(argv, static_cast<std::size_t>(argc)));
  } catch (const std::exception& error) {
    std::cerr << "velto-first-frame: " << error.what() << '\n';
    return 1;
  }
}
