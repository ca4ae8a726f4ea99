// The probe host: velto showing the test page, which the suites may also send to the test driver's
// own origin, to check what the host withholds from pages that are not the bundle's.
#include "app_config.hpp"
#include "startup.hpp"

namespace {

velto::AppConfig probe_config() {
  velto::AppConfig config = velto::make_app_config();
  for (velto::WindowConfig& window : config.windows)
    window.web_view.extra_origins = {"http://127.0.0.1:8790"};
  return config;
}

}  // namespace

int main() { return velto::run_host(probe_config); }
