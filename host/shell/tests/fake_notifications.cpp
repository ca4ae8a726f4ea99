// A desktop notification service for tests: owns org.freedesktop.Notifications on the session bus of
// its environment, prints "ready" once it does, then one JSON line for each notification it is asked
// to show, and shows nothing.
//
//   velto-fake-notifications
#include <gio/gio.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

namespace {

constexpr const char* service_name = "org.freedesktop.Notifications";
constexpr const char* object_path = "/org/freedesktop/Notifications";

// The methods of the Desktop Notifications Specification that a client may call.
constexpr const char* introspection = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg direction="out" type="as"/></method>
    <method name="Notify">
      <arg direction="in" type="s"/><arg direction="in" type="u"/><arg direction="in" type="s"/>
      <arg direction="in" type="s"/><arg direction="in" type="s"/><arg direction="in" type="as"/>
      <arg direction="in" type="a{sv}"/><arg direction="in" type="i"/>
      <arg direction="out" type="u"/>
    </method>
    <method name="CloseNotification"><arg direction="in" type="u"/></method>
    <method name="GetServerInformation">
      <arg direction="out" type="s"/><arg direction="out" type="s"/>
      <arg direction="out" type="s"/><arg direction="out" type="s"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)";

struct Service {
  GMainLoop* loop = nullptr;
  GDBusInterfaceInfo* interface = nullptr;
  guint32 last_id = 0;
  bool owned = false;
  int status = EXIT_SUCCESS;
};

std::string_view text_at(GVariant* tuple, gsize index) {
  const gchar* text = nullptr;
  g_variant_get_child(tuple, index, "&s", &text);
  return text;
}

// One line: who asked, what it says, and the names of the hints it came with (an image, an urgency...).
void report_notification(GVariant* parameters) {
  nlohmann::json hints = nlohmann::json::array();
  GVariant* hint_dictionary = g_variant_get_child_value(parameters, 6);
  GVariantIter iter;
  g_variant_iter_init(&iter, hint_dictionary);
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
    hints.push_back(key);
    g_variant_unref(value);
  }
  g_variant_unref(hint_dictionary);
  const nlohmann::json line = {
      {"app_name", text_at(parameters, 0)},
      {"app_icon", text_at(parameters, 2)},
      {"summary", text_at(parameters, 3)},
      {"body", text_at(parameters, 4)},
      {"hints", hints},
  };
  std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
}

void on_method_call(GDBusConnection* connection, const gchar* /*sender*/, const gchar* /*path*/,
                    const gchar* /*interface*/, const gchar* method, GVariant* parameters,
                    GDBusMethodInvocation* invocation, gpointer user_data) {
  auto& service = *static_cast<Service*>(user_data);
  const std::string_view name(method);
  if (name == "GetCapabilities") {
    const gchar* capabilities[] = {"body", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
  } else if (name == "GetServerInformation") {
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(ssss)", "velto-fake-notifications", "velto", "1", "1.2"));
  } else if (name == "Notify") {
    report_notification(parameters);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", ++service.last_id));
  } else {  // CloseNotification: closed by a call to CloseNotification, reason 3
    guint32 id = 0;
    g_variant_get(parameters, "(u)", &id);
    g_dbus_connection_emit_signal(connection, nullptr, object_path, service_name, "NotificationClosed",
                                  g_variant_new("(uu)", id, 3U), nullptr);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

void on_bus_acquired(GDBusConnection* connection, const gchar* /*name*/, gpointer user_data) {
  auto& service = *static_cast<Service*>(user_data);
  static const GDBusInterfaceVTable vtable{on_method_call, nullptr, nullptr, {}};
  GError* error = nullptr;
  if (g_dbus_connection_register_object(connection, object_path, service.interface, &vtable, &service,
                                        nullptr, &error) == 0) {
    std::cerr << "velto-fake-notifications: " << error->message << '\n';
    g_error_free(error);
    service.status = EXIT_FAILURE;
    g_main_loop_quit(service.loop);
  }
}

void on_name_acquired(GDBusConnection* /*connection*/, const gchar* /*name*/, gpointer user_data) {
  static_cast<Service*>(user_data)->owned = true;
  std::cout << "ready" << std::endl;
}

// Also called when the bus goes away at the end of a test, which is no failure.
void on_name_lost(GDBusConnection* /*connection*/, const gchar* /*name*/, gpointer user_data) {
  auto& service = *static_cast<Service*>(user_data);
  if (!service.owned) {
    std::cerr << "velto-fake-notifications: could not own " << service_name << " on the session bus\n";
    service.status = EXIT_FAILURE;
  }
  g_main_loop_quit(service.loop);
}

}  // namespace

int main() {
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, &error);
  if (node == nullptr) {
    std::cerr << "velto-fake-notifications: " << error->message << '\n';
    g_error_free(error);
    return EXIT_FAILURE;
  }
  Service service{.loop = g_main_loop_new(nullptr, FALSE), .interface = node->interfaces[0]};
  const guint owner = g_bus_own_name(G_BUS_TYPE_SESSION, service_name, G_BUS_NAME_OWNER_FLAGS_NONE,
                                     on_bus_acquired, on_name_acquired, on_name_lost, &service, nullptr);
  g_main_loop_run(service.loop);  // until the test ends the process, or the name is lost
  g_bus_unown_name(owner);
  g_main_loop_unref(service.loop);
  g_dbus_node_info_unref(node);
  return service.status;
}
