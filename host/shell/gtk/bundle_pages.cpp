/*
 * Records for each web view whether its committed main-frame document came from the bundle.
 * track_bundle_pages attaches a Tracking to the view under tracking_key and connects load-changed.
 * set_data_full frees the Tracking when the data is dropped, at the latest with the view.
 * on_load_changed updates the flag at each commit, and shows_bundle reads it.
 */
#include "bundle_pages.hpp"

#include <memory>
#include <string_view>

#include "asset_scheme.hpp"
#include "gobject_ptr.hpp"

namespace velto {
namespace {

constexpr const char* tracking_key = "velto-bundle-pages";

struct Tracking {
  bool shows_bundle = false;
};

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer user_data) {
  // Only a commit changes the flag. Between the start of a new load and its commit, the flag still
  // describes the page that is running.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const gchar* uri = webkit_web_view_get_uri(view);
  static_cast<Tracking*>(user_data)->shows_bundle =
      uri != nullptr && std::string_view(uri).starts_with(asset_uri(""));
}

}  // namespace

void track_bundle_pages(WebKitWebView* view) {
  // The attached data marks the view as already tracked, so a second call connects no second
  // handler.
  if (g_object_get_data(G_OBJECT(view), tracking_key) != nullptr) return;
  auto tracking = std::make_unique<Tracking>();
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), tracking.get());
  g_object_set_data_full(G_OBJECT(view), tracking_key, tracking.release(), delete_released<Tracking>);
}

bool shows_bundle(WebKitWebView* view) {
  const auto* tracking = static_cast<const Tracking*>(g_object_get_data(G_OBJECT(view), tracking_key));
  return tracking != nullptr && tracking->shows_bundle;
}

}  // namespace velto
