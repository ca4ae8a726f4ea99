/*
 * Shows a page's WebKit notifications through the freedesktop Notifications service on the session
 * bus. It also carries the service's close and click signals back to the page. Each notification
 * becomes a Shown entry that moves through waiting_for_service, sent and on_screen. The first
 * notification starts reach_service: it gets the bus, subscribes to the service's signals and asks
 * GetCapabilities, after which waiting entries are sent with Notify, whose reply gives the service
 * id. Page closes are matched to entries by notification pointer; service closes and clicks are
 * matched by id. All calls share one cancellable, cancelled in the destructor, and callbacks that
 * reach the notifier return first on cancellation.
 */
#include "desktop_notifier.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <memory>
#include <string_view>
#include <utility>

namespace velto {
namespace {

constexpr const char* service_name = "org.freedesktop.Notifications";
constexpr const char* service_path = "/org/freedesktop/Notifications";
constexpr const char* service_interface = "org.freedesktop.Notifications";
constexpr int usual_timeout = -1;  // the bus's default, 25 s
constexpr gint32 expire_as_the_desktop_likes = -1;
constexpr std::string_view default_action = "default";  // what the service reports for a click on it

struct VariantUnref {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// True only for G_IO_ERROR_CANCELLED, which here means the destructor has run. Any other failure,
// or no error at all, gives false.
bool cancelled(const GErrorPtr& error) {
  return error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED) != 0;
}

// Page text is anybody's text, for instance a message from another user: whatever it holds must
// reach the bus as valid UTF-8 (or the call is refused) and must not turn into the service's markup.
GCharPtr displayable(const gchar* text, bool escape_markup) {
  // A null text becomes "". When escaping, "<b>" reaches the service as "&lt;b&gt;".
  GCharPtr valid(g_utf8_make_valid(text != nullptr ? text : "", -1));
  return escape_markup ? GCharPtr(g_markup_escape_text(valid.get(), -1)) : std::move(valid);
}

VariantPtr call_finish(GObject* bus, GAsyncResult* result, GErrorPtr& error) {
  GError* raw_error = nullptr;
  VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &raw_error));
  error.reset(raw_error);
  return reply;
}

}  // namespace

// The extra reference to the notification keeps its address from being reused by another
// notification while Notify is in flight. The reply matches entries by that address.
struct DesktopNotifier::NotifyCall {
  DesktopNotifier* notifier;
  GObjectPtr<WebKitNotification> notification;
};

DesktopNotifier::DesktopNotifier(std::string app_name, std::string app_id)
    : app_name_(std::move(app_name)), app_id_(std::move(app_id)), cancellable_(g_cancellable_new()) {}

// Calls still on the bus finish as cancelled and leave the notifier alone.
DesktopNotifier::~DesktopNotifier() {
  // Withdrawals go out while the bus is still usable. Cancelling next silences pending callbacks;
  // unsubscribing and disconnecting then stop signals and WebKit's later closes from reaching a
  // freed notifier.
  withdraw_all_now();
  g_cancellable_cancel(cancellable_.get());
  if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
  for (const Shown& shown : shown_)
    g_signal_handler_disconnect(shown.notification.get(), shown.closed_handler);
}

void DesktopNotifier::serve(WebKitWebView* view) {
  g_signal_connect(view, "show-notification", G_CALLBACK(on_show_notification), this);
}

gboolean DesktopNotifier::on_show_notification(WebKitWebView* view, WebKitNotification* notification,
                                               gpointer self) {
  static_cast<DesktopNotifier*>(self)->show(view, notification);
  // Returning TRUE marks the notification as handled, so WebKit shows nothing of its own.
  return TRUE;
}

void DesktopNotifier::show(WebKitWebView* view, WebKitNotification* notification) {
  // Showing the same notification twice does nothing.
  if (find(notification) != shown_.end()) return;
  Shown& shown = shown_.emplace_back();
  shown.notification.reset(WEBKIT_NOTIFICATION(g_object_ref(notification)));
  shown.view.reset(WEBKIT_WEB_VIEW(g_object_ref(view)));
  shown.closed_handler = g_signal_connect(notification, "closed", G_CALLBACK(on_closed_by_page), this);
  // Once capabilities are known, an entry is sent at once. Until then it waits, and
  // on_capabilities sends every entry still waiting.
  if (service_takes_markup_) {
    send(shown);
  } else {
    reach_service();
  }
}

// Before the first notification: the bus, a watch on the service's signals and whether it reads markup.
void DesktopNotifier::reach_service() {
  // Only one probe is in flight at a time. Notifications arriving meanwhile wait for its answer.
  if (reaching_service_) return;
  reaching_service_ = true;
  // With a bus already held, for example after an earlier GetCapabilities failed, only the
  // capabilities are asked for again.
  if (bus_) {
    g_dbus_connection_call(bus_.get(), service_name, service_path, service_interface, "GetCapabilities",
                           nullptr, G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, usual_timeout,
                           cancellable_.get(), on_capabilities, this);
  } else {
    g_bus_get(G_BUS_TYPE_SESSION, cancellable_.get(), on_bus, this);
  }
}

void DesktopNotifier::on_bus(GObject* /*source*/, GAsyncResult* result, gpointer self) {
  GError* raw_error = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_finish(result, &raw_error));
  const GErrorPtr error(raw_error);
  // A cancelled call may mean the notifier is gone, so `self` must not be used.
  if (cancelled(error)) return;
  auto& notifier = *static_cast<DesktopNotifier*>(self);
  // The guard is cleared before the chained reach_service call, which would otherwise return at
  // once.
  notifier.reaching_service_ = false;
  if (!bus) {
    notifier.service_unreachable(error ? error->message : "no session bus");
    return;
  }
  notifier.subscription_ =
      g_dbus_connection_signal_subscribe(bus.get(), service_name, service_interface, nullptr, service_path,
                                         nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_service_signal, self, nullptr);
  notifier.bus_ = std::move(bus);
  notifier.reach_service();
}

void DesktopNotifier::on_capabilities(GObject* source, GAsyncResult* result, gpointer self) {
  GErrorPtr error;
  const VariantPtr reply = call_finish(source, result, error);
  if (cancelled(error)) return;
  auto& notifier = *static_cast<DesktopNotifier*>(self);
  notifier.reaching_service_ = false;
  // Waiting entries are dropped. service_takes_markup_ stays unset, so the next show tries again
  // on the bus already held.
  if (!reply) {
    // Asked again with the next notification: the service may have started by then.
    notifier.service_unreachable(error ? error->message : "no answer");
    return;
  }
  GVariantIter* capabilities = nullptr;
  g_variant_get(reply.get(), "(as)", &capabilities);
  bool markup = false;
  const gchar* capability = nullptr;
  // Markup counts as supported if any listed capability is "body-markup". For example
  // ["actions","body","body-markup"] gives true.
  while (g_variant_iter_next(capabilities, "&s", &capability))
    markup = markup || g_str_equal(capability, "body-markup");
  g_variant_iter_free(capabilities);
  notifier.service_takes_markup_ = markup;
  for (Shown& shown : notifier.shown_) {
    if (shown.stage == Shown::Stage::waiting_for_service) notifier.send(shown);
  }
}

void DesktopNotifier::service_unreachable(const std::string& why) {
  // Each dropped entry logs once and loses its closed handler. Entries already sent or on screen
  // stay.
  std::erase_if(shown_, [&why](const Shown& shown) {
    if (shown.stage != Shown::Stage::waiting_for_service) return false;
    std::cerr << "desktop notification not shown: " << why << '\n';
    g_signal_handler_disconnect(shown.notification.get(), shown.closed_handler);
    return true;
  });
}

void DesktopNotifier::send(Shown& shown) {
  // Marking the entry sent first means a close from the page while Notify is in flight is recorded
  // rather than lost.
  shown.stage = Shown::Stage::sent;
  const bool markup = service_takes_markup_.value_or(false);
  // Only the body is escaped, since markup is asked for the body alone.
  const GCharPtr title = displayable(webkit_notification_get_title(shown.notification.get()), false);
  const GCharPtr body = displayable(webkit_notification_get_body(shown.notification.get()), markup);
  // The default action is the click on the notification itself; services show no button for it.
  const std::array<const gchar*, 3> actions{default_action.data(), "Open", nullptr};
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(app_id_.c_str()));
  // The fields are: app name, replaces id 0 for a new notification, app_id_ as icon, title, body,
  // actions, hints and timeout.
  GVariant* parameters =
      g_variant_new("(susss^asa{sv}i)", app_name_.c_str(), 0U, app_id_.c_str(), title.get(), body.get(),
                    actions.data(), &hints, expire_as_the_desktop_likes);
  // Ownership of the call's state passes to on_notify_reply through release().
  auto call = std::make_unique<NotifyCall>(NotifyCall{
      this, GObjectPtr<WebKitNotification>(WEBKIT_NOTIFICATION(g_object_ref(shown.notification.get())))});
  g_dbus_connection_call(bus_.get(), service_name, service_path, service_interface, "Notify", parameters,
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, usual_timeout, cancellable_.get(),
                         on_notify_reply, call.release());
}

void DesktopNotifier::on_notify_reply(GObject* source, GAsyncResult* result, gpointer call) {
  // Ownership is taken back first, so the state is freed on every return path.
  const std::unique_ptr<NotifyCall> notify(static_cast<NotifyCall*>(call));
  GErrorPtr error;
  const VariantPtr reply = call_finish(source, result, error);
  if (cancelled(error)) return;
  DesktopNotifier& notifier = *notify->notifier;
  const auto shown = notifier.find(notify->notification.get());
  if (shown == notifier.shown_.end()) return;
  if (!reply) {
    std::cerr << "desktop notification not shown: " << (error ? error->message : "no answer") << '\n';
    notifier.forget(shown);
    return;
  }
  guint32 id = 0;
  g_variant_get(reply.get(), "(u)", &id);
  // The page closed it while Notify was in flight. Now that the id is known, it is withdrawn.
  if (shown->closed_by_page) {
    notifier.forget(shown);
    notifier.withdraw(id);
    return;
  }
  shown->stage = Shown::Stage::on_screen;
  shown->id = id;
}

void DesktopNotifier::on_closed_by_page(WebKitNotification* notification, gpointer self) {
  auto& notifier = *static_cast<DesktopNotifier*>(self);
  const auto shown = notifier.find(notification);
  if (shown == notifier.shown_.end()) return;
  switch (shown->stage) {
    case Shown::Stage::waiting_for_service:
      notifier.forget(shown);
      break;
    // No id exists yet, so on_notify_reply withdraws it once Notify answers.
    case Shown::Stage::sent:
      shown->closed_by_page = true;
      break;
    case Shown::Stage::on_screen: {
      // The id is copied because forget erases the entry.
      const guint32 id = shown->id;
      notifier.forget(shown);
      notifier.withdraw(id);
      break;
    }
  }
}

void DesktopNotifier::withdraw(guint32 id) {
  // No reply type is required; on_close_reply only logs failures.
  g_dbus_connection_call(bus_.get(), service_name, service_path, service_interface, "CloseNotification",
                         g_variant_new("(u)", id), nullptr, G_DBUS_CALL_FLAGS_NONE, usual_timeout,
                         cancellable_.get(), on_close_reply, nullptr);
}

void DesktopNotifier::on_close_reply(GObject* source, GAsyncResult* result, gpointer /*unused*/) {
  GErrorPtr error;
  const VariantPtr reply = call_finish(source, result, error);
  if (!reply && !cancelled(error))
    std::cerr << "desktop notification not withdrawn: " << (error ? error->message : "no answer") << '\n';
}

// The program is ending: the calls need only leave the process, without answers. WebKit closes a
// page's notifications as its view goes, and the flush sends those withdrawals too.
void DesktopNotifier::withdraw_all_now() {
  // Without a bus, nothing was ever sent, so there is nothing to withdraw.
  if (!bus_) return;
  for (const Shown& shown : shown_) {
    if (shown.stage != Shown::Stage::on_screen) continue;
    const GObjectPtr<GDBusMessage> call(
        g_dbus_message_new_method_call(service_name, service_path, service_interface, "CloseNotification"));
    g_dbus_message_set_body(call.get(), g_variant_new("(u)", shown.id));
    // With no reply expected, no callback runs, which the destructor cannot wait for anyway.
    g_dbus_message_set_flags(call.get(), G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED);
    g_dbus_connection_send_message(bus_.get(), call.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE, nullptr, nullptr);
  }
  g_dbus_connection_flush_sync(bus_.get(), nullptr, nullptr);
}

// Signals are checked for their types: any program on the bus can send them.
void DesktopNotifier::on_service_signal(GDBusConnection* /*bus*/, const gchar* /*sender*/,
                                        const gchar* /*path*/, const gchar* /*interface*/,
                                        const gchar* signal, GVariant* parameters, gpointer self) {
  auto& notifier = *static_cast<DesktopNotifier*>(self);
  const std::string_view name(signal);
  guint32 id = 0;
  // The type is checked before g_variant_get, which requires a matching type. The close reason is
  // skipped through nullptr.
  if (name == "NotificationClosed" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)")) != 0) {
    g_variant_get(parameters, "(uu)", &id, nullptr);
    notifier.closed_by_service(id);
  } else if (name == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)")) != 0) {
    const gchar* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    // default_action is a string_view, so this compares text, not pointers.
    if (action == default_action) notifier.clicked(id);
  } else if (name == "ActivationToken" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)")) != 0) {
    const gchar* token = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &token);
    // The token is kept for the click that follows. find(id) matches only on-screen entries, so
    // ids unknown here are ignored.
    if (const auto shown = notifier.find(id); shown != notifier.shown_.end()) shown->activation_token = token;
  }
}

void DesktopNotifier::closed_by_service(guint32 id) {
  const auto shown = find(id);
  if (shown == shown_.end()) return;
  // forget drops the entry's reference and disconnects its closed handler. The extra reference
  // keeps the notification alive for the close, which therefore does not re-enter
  // on_closed_by_page.
  const GObjectPtr<WebKitNotification> notification(
      WEBKIT_NOTIFICATION(g_object_ref(shown->notification.get())));
  forget(shown);
  webkit_notification_close(notification.get());  // the page hears of it as its close event
}

void DesktopNotifier::clicked(guint32 id) {
  const auto shown = find(id);
  if (shown == shown_.end()) return;
  // The view may not sit inside a window, in which case nothing is presented.
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(shown->view.get()));
  if (GTK_IS_WINDOW(toplevel)) {
    // With the desktop's token the window may take the focus from whatever has it now.
    if (!shown->activation_token.empty())
      gtk_window_set_startup_id(GTK_WINDOW(toplevel), shown->activation_token.c_str());
    gtk_window_present(GTK_WINDOW(toplevel));
  }
  // The page may close it from its click handler, which forgets `shown`.
  webkit_notification_clicked(shown->notification.get());
}

// Matches by pointer at any stage.
std::vector<DesktopNotifier::Shown>::iterator DesktopNotifier::find(const WebKitNotification* notification) {
  return std::ranges::find_if(
      shown_, [notification](const Shown& shown) { return shown.notification.get() == notification; });
}

// Only on-screen entries carry a valid id, so other stages never match.
std::vector<DesktopNotifier::Shown>::iterator DesktopNotifier::find(guint32 id) {
  return std::ranges::find_if(
      shown_, [id](const Shown& shown) { return shown.stage == Shown::Stage::on_screen && shown.id == id; });
}

void DesktopNotifier::forget(std::vector<Shown>::iterator shown) {
  // The handler is disconnected while the entry still holds its reference to the notification.
  // Erasing invalidates iterators at and after `shown`.
  g_signal_handler_disconnect(shown->notification.get(), shown->closed_handler);
  shown_.erase(shown);
}

}  // namespace velto
