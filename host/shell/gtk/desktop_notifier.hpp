#pragma once
// The pages' notifications, shown by the desktop's notification service on the session bus. WebKit's
// own way gives the service a few milliseconds to answer before the first notification and, when a
// busy machine misses that, drops every notification of the run without a word; here each call has
// the bus's usual time. Clicks on a notification and its closing, on either side, are passed on; a
// click also brings its window to the front, and the ones still shown are withdrawn when the
// notifier goes, with the program.
#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gobject_ptr.hpp"

namespace velto {

class DesktopNotifier {
 public:
  // `app_name` is what the desktop calls the sender; `app_id` names its icon and desktop entry.
  DesktopNotifier(std::string app_name, std::string app_id);
  DesktopNotifier(const DesktopNotifier&) = delete;
  DesktopNotifier& operator=(const DesktopNotifier&) = delete;
  DesktopNotifier(DesktopNotifier&&) = delete;
  DesktopNotifier& operator=(DesktopNotifier&&) = delete;
  ~DesktopNotifier();

  // Shows the notifications of `view` from now on. The notifier must outlive the view.
  void serve(WebKitWebView* view);

 private:
  // One notification of a page, from the moment the page shows it until either side closes it.
  struct Shown {
    GObjectPtr<WebKitNotification> notification;
    GObjectPtr<WebKitWebView> view;  // the page's, whose window a click presents
    gulong closed_handler = 0;
    enum class Stage : std::uint8_t {
      waiting_for_service,
      sent,
      on_screen
    } stage = Stage::waiting_for_service;
    guint32 id = 0;                // the service's, once on screen
    bool closed_by_page = false;   // while sent: close it as soon as its id is known
    std::string activation_token;  // the desktop's leave to take the focus, sent just before a click
  };
  struct NotifyCall;

  static gboolean on_show_notification(WebKitWebView* view, WebKitNotification* notification, gpointer self);
  static void on_closed_by_page(WebKitNotification* notification, gpointer self);
  static void on_bus(GObject* source, GAsyncResult* result, gpointer self);
  static void on_capabilities(GObject* source, GAsyncResult* result, gpointer self);
  static void on_notify_reply(GObject* source, GAsyncResult* result, gpointer call);
  static void on_close_reply(GObject* source, GAsyncResult* result, gpointer unused);
  static void on_service_signal(GDBusConnection* bus, const gchar* sender, const gchar* path,
                                const gchar* interface, const gchar* signal, GVariant* parameters,
                                gpointer self);

  void show(WebKitWebView* view, WebKitNotification* notification);
  void reach_service();
  void service_unreachable(const std::string& why);
  void send(Shown& shown);
  void notify_sent(WebKitNotification* notification, std::optional<guint32> id, const std::string& error);
  void withdraw(guint32 id);
  void closed_by_service(guint32 id);
  void clicked(guint32 id);
  void withdraw_all_now();
  std::vector<Shown>::iterator find(const WebKitNotification* notification);
  std::vector<Shown>::iterator find(guint32 id);
  void forget(std::vector<Shown>::iterator shown);

  std::string app_name_;
  std::string app_id_;
  GObjectPtr<GCancellable> cancellable_;
  GObjectPtr<GDBusConnection> bus_;
  guint subscription_ = 0;
  bool reaching_service_ = false;
  std::optional<bool> service_takes_markup_;  // known once the service told its capabilities
  std::vector<Shown> shown_;
};

}  // namespace velto
