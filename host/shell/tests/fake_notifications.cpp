// A desktop notification service for tests: owns org.freedesktop.Notifications on the session bus of
// its environment and prints "ready" once it does. Then, as it answers each call, it prints one JSON
// line for a notification it was asked to show ({"id", "app_name", ...}) or to close ({"closed": id});
// it shows nothing. Lines on standard input act as the user: "click <id>" clicks a notification,
// "dismiss <id>" dismisses it.
//
//   velto-fake-notifications [--answer-after <ms>] [--markup]
//
// --answer-after answers every call that late, as a busy desktop does; --markup claims the
// capability of reading markup in notification bodies.
#include <gio/gio.h>
#include <gio/gunixinputstream.h>

#include <charconv>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace {

constexpr const char* service_name = "org.freedesktop.Notifications";
constexpr const char* object_path = "/org/freedesktop/Notifications";

// The methods of the freedesktop notification service that a client may call.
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
  GDBusConnection* connection = nullptr;  // once the bus is acquired
  guint answer_after_ms = 0;
  bool markup = false;
  guint32 last_id = 0;
  bool owned = false;
  int status = EXIT_SUCCESS;
};

void print(const nlohmann::json& line) {
  std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
}

std::string_view text_at(GVariant* tuple, gsize index) {
  const gchar* text = nullptr;
  g_variant_get_child(tuple, index, "&s", &text);
  return text;
}

// Its id, who asked, what it says, and the names of the hints it came with (an image, an urgency...).
nlohmann::json notification_report(guint32 id, GVariant* parameters) {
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
  return {
      {"id", id},
      {"app_name", text_at(parameters, 0)},
      {"app_icon", text_at(parameters, 2)},
      {"summary", text_at(parameters, 3)},
      {"body", text_at(parameters, 4)},
      {"hints", hints},
  };
}

void emit(const Service& service, const char* signal, GVariant* parameters) {
  g_dbus_connection_emit_signal(service.connection, nullptr, object_path, service_name, signal, parameters,
                                nullptr);
}

// One call's answer, and what to report as it is given: a client that learns an id from the answer
// may act on it at once.
struct Answer {
  GVariant* value = nullptr;
  nlohmann::json report;
};

Answer handle(Service& service, GDBusMethodInvocation* invocation) {
  const std::string_view name(g_dbus_method_invocation_get_method_name(invocation));
  GVariant* parameters = g_dbus_method_invocation_get_parameters(invocation);
  if (name == "GetCapabilities") {
    std::vector<const gchar*> capabilities{"body", "actions"};
    if (service.markup) capabilities.push_back("body-markup");
    capabilities.push_back(nullptr);
    return {.value = g_variant_new("(^as)", capabilities.data()), .report = nullptr};
  }
  if (name == "GetServerInformation")
    return {.value = g_variant_new("(ssss)", "velto-fake-notifications", "velto", "1", "1.2"),
            .report = nullptr};
  if (name == "Notify") {
    const guint32 id = ++service.last_id;
    return {.value = g_variant_new("(u)", id), .report = notification_report(id, parameters)};
  }
  // CloseNotification: closed by a call to CloseNotification, reason 3
  guint32 id = 0;
  g_variant_get(parameters, "(u)", &id);
  emit(service, "NotificationClosed", g_variant_new("(uu)", id, 3U));
  return {.report = {{"closed", id}}};
}

// Takes over `invocation`, as every return does.
void give(GDBusMethodInvocation* invocation, const Answer& answer) {
  if (!answer.report.is_null()) print(answer.report);
  g_dbus_method_invocation_return_value(invocation, answer.value);
}

struct LateAnswer {
  GDBusMethodInvocation* invocation;
  Answer answer;
};

gboolean answer_late(gpointer late) {
  const std::unique_ptr<LateAnswer> call(static_cast<LateAnswer*>(late));
  give(call->invocation, call->answer);
  return G_SOURCE_REMOVE;
}

void on_method_call(GDBusConnection* /*connection*/, const gchar* /*sender*/, const gchar* /*path*/,
                    const gchar* /*interface*/, const gchar* /*method*/, GVariant* /*parameters*/,
                    GDBusMethodInvocation* invocation, gpointer user_data) {
  auto& service = *static_cast<Service*>(user_data);
  Answer answer = handle(service, invocation);
  if (service.answer_after_ms == 0) {
    give(invocation, answer);
  } else {
    g_timeout_add(service.answer_after_ms, answer_late, new LateAnswer{invocation, std::move(answer)});
  }
}

// "click <id>": ActionInvoked with the default action; "dismiss <id>": NotificationClosed, reason 2.
void act(const Service& service, std::string_view line) {
  const auto space = line.find(' ');
  const std::string_view command = line.substr(0, space);
  const std::string_view number = space == std::string_view::npos ? "" : line.substr(space + 1);
  guint32 id = 0;
  const bool numbered = std::from_chars(number.data(), number.data() + number.size(), id).ec == std::errc{};
  if (numbered && command == "click") {
    emit(service, "ActionInvoked", g_variant_new("(us)", id, "default"));
  } else if (numbered && command == "dismiss") {
    emit(service, "NotificationClosed", g_variant_new("(uu)", id, 2U));
  } else {
    std::cerr << "velto-fake-notifications: not understood: " << line << '\n';
  }
}

void on_line(GObject* source, GAsyncResult* result, gpointer user_data) {
  auto* input = G_DATA_INPUT_STREAM(source);
  gsize length = 0;
  gchar* line = g_data_input_stream_read_line_finish_utf8(input, result, &length, nullptr);
  if (line == nullptr) return;  // the test closed its end, or never writes
  const auto& service = *static_cast<const Service*>(user_data);
  if (service.connection != nullptr) act(service, std::string_view(line, length));
  g_free(line);
  g_data_input_stream_read_line_async(input, G_PRIORITY_DEFAULT, nullptr, on_line, user_data);
}

void on_bus_acquired(GDBusConnection* connection, const gchar* /*name*/, gpointer user_data) {
  auto& service = *static_cast<Service*>(user_data);
  service.connection = connection;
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

bool parse_arguments(int argc, char** argv, Service& service) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument(argv[i]);
    if (argument == "--markup") {
      service.markup = true;
    } else if (argument == "--answer-after" && i + 1 < argc) {
      const std::string_view value(argv[++i]);
      if (std::from_chars(value.data(), value.data() + value.size(), service.answer_after_ms).ec !=
          std::errc{})
        return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Service service;
  if (!parse_arguments(argc, argv, service)) {
    std::cerr << "usage: velto-fake-notifications [--answer-after <ms>] [--markup]\n";
    return EXIT_FAILURE;
  }
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, &error);
  if (node == nullptr) {
    std::cerr << "velto-fake-notifications: " << error->message << '\n';
    g_error_free(error);
    return EXIT_FAILURE;
  }
  service.loop = g_main_loop_new(nullptr, FALSE);
  service.interface = node->interfaces[0];
  GInputStream* stdin_stream = g_unix_input_stream_new(0, FALSE);
  GDataInputStream* input = g_data_input_stream_new(stdin_stream);
  g_data_input_stream_read_line_async(input, G_PRIORITY_DEFAULT, nullptr, on_line, &service);
  const guint owner = g_bus_own_name(G_BUS_TYPE_SESSION, service_name, G_BUS_NAME_OWNER_FLAGS_NONE,
                                     on_bus_acquired, on_name_acquired, on_name_lost, &service, nullptr);
  g_main_loop_run(service.loop);  // until the test ends the process, or the name is lost
  g_bus_unown_name(owner);
  g_object_unref(input);
  g_object_unref(stdin_stream);
  g_main_loop_unref(service.loop);
  g_dbus_node_info_unref(node);
  return service.status;
}
