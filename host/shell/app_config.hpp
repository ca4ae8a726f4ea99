#pragma once
// The host's compiled-in configuration: who the application is, which windows it opens and what
// they show. Plain data, read by the platform backend; nothing here touches a toolkit.
#include <span>
#include <string_view>
#include <vector>

#include "asset_table.hpp"

namespace velto {

struct AppIdentity {
  std::string_view app_id;  // reverse-domain; names the data folders, the window class and the desktop entry
  std::string_view display_name;  // what people read: the window title, the keyring items' labels
};

// WebKitGTK has no keyboard zoom shortcuts of its own, so there is nothing to switch off here.
struct WebViewConfig {
  bool javascript = true;
  bool console_to_terminal = false;  // WebKitGTK writes it to standard error, despite its setting's name
  bool autoplay = true;              // sound before any user gesture, which the alert tone needs
  // Origins ("scheme://host[:port]") the view may show besides the bundle's: none in the product.
  std::vector<std::string_view> extra_origins;
};

// One row of the window table. There is no position: the system places the window.
struct WindowConfig {
  std::string_view title;
  std::string_view start_page;  // a path in the asset table
  int width = 0;
  int height = 0;
  bool resizable = true;
  bool decorated = true;
  bool keep_above = false;
  bool keep_below = false;
  bool visible = true;
  bool focused = true;
  bool maximized = false;
  bool fullscreen = false;
  WebViewConfig web_view;
};

struct AppConfig {
  AppIdentity identity;
  bool persistent_storage = true;  // the interface's key-value store must survive restarts
  std::vector<WindowConfig> windows;
  std::span<const AssetEntry> assets;  // the interface bundle served to every window
};

AppConfig make_app_config();

}  // namespace velto
