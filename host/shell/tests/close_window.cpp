// Asks an X window to close the way a window manager's close button does (WM_DELETE_WINDOW), which
// neither a virtual display without a window manager nor this xdotool version can do.
//
//   velto-close-window WINDOW_ID
#include <X11/Xlib.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

namespace {

struct DisplayClose {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: velto-close-window WINDOW_ID\n";
    return EXIT_FAILURE;
  }
  const std::unique_ptr<Display, DisplayClose> display(XOpenDisplay(nullptr));
  if (!display) {
    std::cerr << "velto-close-window: cannot open the display\n";
    return EXIT_FAILURE;
  }
  const Window window = std::stoul(argv[1], nullptr, 0);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display.get(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  // Xlib fills client messages through a union; there is no other way to say it.
  // NOLINTBEGIN(cppcoreguidelines-pro-type-union-access)
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display.get(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // NOLINTEND(cppcoreguidelines-pro-type-union-access)
  XSendEvent(display.get(), window, False, NoEventMask, &event);
  XSync(display.get(), False);
  return EXIT_SUCCESS;
}
