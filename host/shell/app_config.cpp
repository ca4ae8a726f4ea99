/*
 * Builds the application's single fixed configuration: one 800x600 window opening index.html from
 * the embedded bundle, with JavaScript and autoplay on, no extra origins, and persistent storage.
 */
#include "app_config.hpp"

#include <velto/settings.hpp>

namespace velto {

AppConfig make_app_config() {
  // One literal serves as both the window title and the identity's display name, and it has static
  // storage, which the config's string_view fields need.
  constexpr std::string_view display_name = "Velto";
  WindowConfig main_window{
      .title = display_name,
      .start_page = "index.html",
      .width = 800,
      .height = 600,
      .web_view = {.javascript = true,
                   .console_to_terminal = settings::console_to_terminal,
                   .autoplay = true,
                   .extra_origins = {}},
  };
  return AppConfig{
      .identity = {.app_id = settings::app_id, .display_name = display_name},
      .persistent_storage = true,
      .windows = {main_window},
      .assets = embedded_assets(),
  };
}

}  // namespace velto
