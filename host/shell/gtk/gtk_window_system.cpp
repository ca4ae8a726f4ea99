// The Linux backend of the window seam: GTK 3 windows holding WebKitGTK (4.1 API) web views.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "asset_scheme.hpp"
#include "credential_bridge.hpp"
#include "desktop_notifier.hpp"
#include "gobject_ptr.hpp"
#include "navigation_guard.hpp"
#include "notification_permission.hpp"
#include "script_dialogs.hpp"
#include "window.hpp"
#include "window_icon.hpp"

namespace velto {
namespace {

// Joins the base folder and the app id into one path, so base "a" and id "b" give "a/b"; the GLib
// string is freed when `path` goes out of scope, after it has been copied into the return value.
std::string user_dir(const gchar* base, std::string_view app_id) {
  const GCharPtr path(g_build_filename(base, std::string(app_id).c_str(), nullptr));
  return path.get();
}

// Storage of every web view in the process: persistent under the user's XDG folders, or in memory.
GObjectPtr<WebKitWebsiteDataManager> make_data_manager(const AppConfig& config) {
  // Without persistent storage, an ephemeral manager keeps cookies and site data in memory only,
  // for the life of the process.
  if (!config.persistent_storage)
    return GObjectPtr<WebKitWebsiteDataManager>(webkit_website_data_manager_new_ephemeral());
  const std::string data = user_dir(g_get_user_data_dir(), config.identity.app_id);
  const std::string cache = user_dir(g_get_user_cache_dir(), config.identity.app_id);
  // Data and cache get separate folders named by the app id, under the XDG data and cache
  // directories; the caller owns the returned reference.
  return GObjectPtr<WebKitWebsiteDataManager>(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data.c_str(),
                   "base-cache-directory", cache.c_str(), nullptr)));
}

// Beside the web view's own data, and kept only where that is.
std::optional<std::filesystem::path> notification_answer_file(const AppConfig& config) {
  // Nothing is kept when storage is not persistent, and the caller takes "no file" to mean the
  // answer lives in memory only.
  if (!config.persistent_storage) return std::nullopt;
  // The file sits in the same app-id folder that make_data_manager uses for the web data.
  return std::filesystem::path(user_dir(g_get_user_data_dir(), config.identity.app_id)) /
         "notification-permission";
}

GObjectPtr<WebKitSettings> make_settings(const WebViewConfig& config) {
  // Each window gets fresh settings, with JavaScript and console echo taken from its own web view
  // config.
  return GObjectPtr<WebKitSettings>(WEBKIT_SETTINGS(
      g_object_new(WEBKIT_TYPE_SETTINGS, "enable-javascript", static_cast<gboolean>(config.javascript),
                   "enable-write-console-messages-to-stdout",
                   static_cast<gboolean>(config.console_to_terminal), nullptr)));
}

GObjectPtr<WebKitWebsitePolicies> make_policies(const WebViewConfig& config) {
  // With autoplay off, media may still start without sound; it is not blocked outright.
  return GObjectPtr<WebKitWebsitePolicies>(webkit_website_policies_new_with_policies(
      "autoplay", config.autoplay ? WEBKIT_AUTOPLAY_ALLOW : WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND, nullptr));
}

class GtkAppWindow final : public Window {
 public:
  explicit GtkAppWindow(GtkWidget* window) : window_(window) {
    // The weak pointer sets `window_` to null when GTK destroys the widget, as when the user
    // closes it, so the destructor can tell the window is already gone.
    g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  }
  GtkAppWindow(const GtkAppWindow&) = delete;
  GtkAppWindow& operator=(const GtkAppWindow&) = delete;
  GtkAppWindow(GtkAppWindow&&) = delete;
  GtkAppWindow& operator=(GtkAppWindow&&) = delete;
  ~GtkAppWindow() override {
    if (window_ == nullptr) return;  // already closed by the user
    // Removed before the destroy, so GTK keeps no pointer into this object even if other
    // references keep the widget alive past gtk_widget_destroy.
    g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
    gtk_widget_destroy(window_);
  }

 private:
  GtkWidget* window_;
};

class GtkWindowSystem final : public WindowSystem {
 public:
  // The loop, icon, credentials and notifier are built in the initializer list; the context is
  // built in the body because it needs the data manager first.
  GtkWindowSystem(const AppConfig& config, CredentialStore& credentials)
      : loop_(g_main_loop_new(nullptr, FALSE)),
        icon_(load_window_icon(config.assets)),
        credentials_(&credentials),
        notifier_(std::string(config.identity.display_name), std::string(config.identity.app_id)) {
    // The context takes its own reference to the data manager, so this local can drop its
    // reference when the constructor ends.
    const GObjectPtr<WebKitWebsiteDataManager> data = make_data_manager(config);
    context_.reset(WEBKIT_WEB_CONTEXT(
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data.get(), nullptr)));
    // Both are installed on the shared context before any web view exists, so every view opened
    // later goes through them.
    register_asset_scheme(context_.get(), config.assets);
    remember_notification_permission(context_.get(), notification_answer_file(config),
                                     std::string(config.identity.display_name));
  }
  GtkWindowSystem(const GtkWindowSystem&) = delete;
  GtkWindowSystem& operator=(const GtkWindowSystem&) = delete;
  GtkWindowSystem(GtkWindowSystem&&) = delete;
  GtkWindowSystem& operator=(GtkWindowSystem&&) = delete;
  ~GtkWindowSystem() override = default;

  // Each call builds one toplevel window holding one web view; destroying the returned Window
  // closes it unless the user already has.
  std::unique_ptr<Window> open_window(const WindowConfig& config) override {
    GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    auto* window = GTK_WINDOW(widget);
    gtk_window_set_title(window, std::string(config.title).c_str());
    gtk_window_set_default_size(window, config.width, config.height);
    gtk_window_set_resizable(window, static_cast<gboolean>(config.resizable));
    gtk_window_set_decorated(window, static_cast<gboolean>(config.decorated));
    gtk_window_set_keep_above(window, static_cast<gboolean>(config.keep_above));
    gtk_window_set_keep_below(window, static_cast<gboolean>(config.keep_below));
    gtk_window_set_focus_on_map(window, static_cast<gboolean>(config.focused));
    if (config.maximized) gtk_window_maximize(window);
    if (config.fullscreen) gtk_window_fullscreen(window);
    if (icon_) gtk_window_set_icon(window, icon_.get());

    // Settings and policies are built per window; the view takes its own references, so these
    // locals release theirs on return.
    const GObjectPtr<WebKitSettings> settings = make_settings(config.web_view);
    const GObjectPtr<WebKitWebsitePolicies> policies = make_policies(config.web_view);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "settings",
                                              settings.get(), "website-policies", policies.get(), nullptr));
    // The guards and handlers are connected before the first load, so the start page's own
    // navigations and requests already go through them.
    keep_to_bundle(view, config.web_view.extra_origins);
    answer_script_dialogs(view);
    answer_notification_requests(view);
    notifier_.serve(view);
    bridge_credentials(view, *credentials_);
    // The window's container takes over the view's floating reference, so the view lives as long
    // as the window.
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));
    webkit_web_view_load_uri(view, asset_uri(config.start_page).c_str());

    // Each window adds one here and its destroy handler takes one away, so the main loop runs
    // until the last window closes.
    ++open_windows_;
    g_signal_connect(widget, "destroy", G_CALLBACK(on_window_destroyed), this);
    // A window that is not visible is still built and its page still loads; it is just not shown.
    if (config.visible) gtk_window_present(window);
    return std::make_unique<GtkAppWindow>(widget);
  }

  void run_until_closed() override {
    // With no window open, no destroy signal would ever quit the loop, so it is not entered.
    if (open_windows_ > 0) g_main_loop_run(loop_.get());
  }

 private:
  struct LoopUnref {
    void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
  };

  static void on_window_destroyed(GtkWidget* /*window*/, gpointer user_data) {
    auto* self = static_cast<GtkWindowSystem*>(user_data);
    // When the count reaches zero the loop stops, and run_until_closed returns.
    if (--self->open_windows_ == 0) g_main_loop_quit(self->loop_.get());
  }

  std::unique_ptr<GMainLoop, LoopUnref> loop_;
  GObjectPtr<GdkPixbuf> icon_;
  GObjectPtr<WebKitWebContext> context_;
  CredentialStore* credentials_;
  DesktopNotifier notifier_;  // outlives the windows, which the caller closes first
  int open_windows_ = 0;
};

}  // namespace

// Sets the program name, starts GTK and builds the window system; a failed start throws with
// GLib's message, or with a fixed one when none is given.
std::unique_ptr<WindowSystem> start_window_system(const AppConfig& config, CredentialStore& credentials) {
  // The program name becomes the window's WM_CLASS, which the desktop entry's StartupWMClass names.
  const std::string app_id(config.identity.app_id);
  g_set_prgname(app_id.c_str());
  GError* raw_error = nullptr;
  // gtk_init_with_args returns zero on failure; the null argument pointers mean no command-line
  // options are read.
  if (gtk_init_with_args(nullptr, nullptr, nullptr, nullptr, nullptr, &raw_error) == 0) {
    const GErrorPtr error(raw_error);
    throw WindowSystemError(error ? error->message : "the windowing toolkit could not start");
  }
  gdk_set_program_class(app_id.c_str());  // after start-up, which derives a capitalised class otherwise
  return std::make_unique<GtkWindowSystem>(config, credentials);
}

}  // namespace velto
