#include "navigation_guard.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>

#include "asset_scheme.hpp"
#include "gobject_ptr.hpp"

namespace velto {
namespace {

constexpr const char* origins_key = "velto-navigable-origins";

using Origins = std::vector<std::string>;

struct UriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriUnref>;

// Returns null for an address GLib cannot parse, which callers take as no origin or no web
// address.
UriPtr parse(const std::string& uri) { return UriPtr(g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr)); }

// "scheme://host[:port]", as the origins are written; empty for an address without a host.
std::string origin_of(const std::string& address) {
  const UriPtr uri = parse(address);
  const gchar* host = uri ? g_uri_get_host(uri.get()) : nullptr;
  if (host == nullptr || *host == '\0') return {};
  std::string origin = g_uri_get_scheme(uri.get());
  origin += "://";
  origin += host;
  if (const gint port = g_uri_get_port(uri.get()); port != -1) {
    // Appended apart: GCC 12 at -O3 reads `":" + std::to_string(port)` as an overlapping copy.
    origin += ':';
    origin += std::to_string(port);
  }
  return origin;
}

bool may_show(const Origins& origins, const std::string& uri) {
  // A new frame starts out blank, in the origin of the page that made it.
  if (uri == "about:blank" || uri == "about:srcdoc") return true;
  // An address without a host gives an empty origin, which matches only if the list holds an empty
  // string.
  return std::ranges::find(origins, origin_of(uri)) != origins.end();
}

std::string request_uri(WebKitNavigationAction* action) {
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A request without a URI becomes the empty string, which may_show refuses and is_web_address
  // rejects.
  return uri != nullptr ? uri : "";
}

// Only these go to the desktop: no file, no other program's scheme.
bool is_web_address(const std::string& uri) {
  const UriPtr parsed = parse(uri);
  if (!parsed) return false;
  const gchar* scheme = g_uri_get_scheme(parsed.get());
  const gchar* host = g_uri_get_host(parsed.get());
  // The scheme is compared ignoring case, so "HTTPS" passes as well as "https".
  const bool web = g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0;
  return web && host != nullptr && *host != '\0';
}

void open_in_browser(WebKitWebView* view, const std::string& uri) {
  if (!is_web_address(uri)) {
    std::cerr << "new window refused: " << uri << '\n';
    return;
  }
  // The view may not sit in a window yet, so a non-window toplevel is passed as a null parent.
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GError* raw_error = nullptr;
  if (gtk_show_uri_on_window(GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr, uri.c_str(),
                             gtk_get_current_event_time(), &raw_error) == 0) {
    const GErrorPtr error(raw_error);
    std::cerr << "could not open " << uri
              << " in the browser: " << (error ? error->message : "no reason given") << '\n';
  }
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer user_data) {
  // Response decisions, such as whether to display or download a resource, are left to WebKit by
  // returning FALSE.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // WebKit's own handling
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = request_uri(action);
  // A new-window request is ignored in every case; only a web address also reaches the browser.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    open_in_browser(view, uri);
    webkit_policy_decision_ignore(decision);
  } else if (may_show(*static_cast<const Origins*>(user_data), uri)) {
    webkit_policy_decision_use(decision);
  } else {
    std::cerr << "navigation refused: " << uri << '\n';
    webkit_policy_decision_ignore(decision);
  }
  // TRUE tells WebKit the decision has been made here, so it applies no policy of its own.
  return TRUE;
}

// window.open() asks for a view without a policy decision first.
GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer /*user_data*/) {
  // Returning null declines the new view, so the page gets no window back.
  open_in_browser(view, request_uri(action));
  return nullptr;
}

}  // namespace

void keep_to_bundle(WebKitWebView* view, const std::vector<std::string_view>& extra_origins) {
  // The list is the extra origins followed by the bundle's own, taken from the asset URI of an
  // empty path.
  auto origins = std::make_unique<Origins>(extra_origins.begin(), extra_origins.end());
  origins->push_back(origin_of(asset_uri("")));
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), origins.get());
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  // The view takes ownership: the list is deleted only when the view is finalized, so the raw
  // pointer given to decide-policy stays valid for every signal.
  g_object_set_data_full(G_OBJECT(view), origins_key, origins.release(), delete_released<Origins>);
}

}  // namespace velto
