/*
 * Keeps one notification permission answer per web context and applies it to the notification
 * requests of its web views. remember_notification_permission builds the state, loads any
 * remembered answer from the file and attaches it to the context; every later lookup goes through
 * state_of, so answer_notification_requests needs a context set up that way. Pages outside the
 * bundle are refused, a known answer is applied at once, and otherwise a modal question is shown
 * whose answer is kept for the run and written to the file when there is one. As each web process
 * starts, the known answer is handed to it for the bundle's origin.
 */
#include "notification_permission.hpp"

#include <gtk/gtk.h>

#include <iostream>
#include <memory>
#include <utility>

#include "asset_scheme.hpp"
#include "bundle_pages.hpp"
#include "gobject_ptr.hpp"
#include "remembered_permission.hpp"

namespace velto {
namespace {

constexpr const char* state_key = "velto-notification-permission";

struct PermissionState {
  std::optional<RememberedPermission> memory;
  std::optional<PermissionAnswer> answer;  // the latest one, remembered or given in this run
  std::string app_name;
};

// There is no check here: a context never passed to remember_notification_permission has no state
// under this key.
PermissionState& state_of(WebKitWebContext* context) {
  return *static_cast<PermissionState*>(g_object_get_data(G_OBJECT(context), state_key));
}

void apply(WebKitPermissionRequest* request, PermissionAnswer answer) {
  if (answer == PermissionAnswer::granted) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
}

void on_initialize_permissions(WebKitWebContext* context, gpointer user_data) {
  const auto& state = *static_cast<const PermissionState*>(user_data);
  // Without an answer the web process gets no initial permission, so the page has to ask.
  if (!state.answer) return;
  struct OriginUnref {
    void operator()(WebKitSecurityOrigin* origin) const { webkit_security_origin_unref(origin); }
  };
  const std::unique_ptr<WebKitSecurityOrigin, OriginUnref> origin(
      webkit_security_origin_new_for_uri(asset_uri("").c_str()));
  GList origins{.data = origin.get(), .next = nullptr, .prev = nullptr};
  const bool granted = *state.answer == PermissionAnswer::granted;
  // The bundle's origin goes into exactly one of the two lists: the allowed one when granted, the
  // disallowed one otherwise.
  webkit_web_context_initialize_notification_permissions(context, granted ? &origins : nullptr,
                                                         granted ? nullptr : &origins);
}

// One question on screen. It holds the context, whose state it answers into, until it is gone.
struct Question {
  GObjectPtr<WebKitPermissionRequest> request;
  GObjectPtr<WebKitWebContext> context;
  bool answered = false;
};

void remember(PermissionState& state, PermissionAnswer answer) {
  state.answer = answer;
  // Without a memory file the answer still lasts for the rest of the run in `state.answer`.
  if (!state.memory) return;
  // The answer still holds for this run; the user is asked again at the next start.
  if (const auto error = state.memory->write(answer))
    std::cerr << "could not remember the notification permission: " << *error << '\n';
}

void on_response(GtkDialog* dialog, gint response, gpointer user_data) {
  auto& question = *static_cast<Question*>(user_data);
  // Any other response, such as the window being closed, is left to on_destroy, which refuses
  // without remembering.
  if (response == GTK_RESPONSE_ACCEPT || response == GTK_RESPONSE_REJECT) {
    const PermissionAnswer answer =
        response == GTK_RESPONSE_ACCEPT ? PermissionAnswer::granted : PermissionAnswer::denied;
    remember(state_of(question.context.get()), answer);
    apply(question.request.get(), answer);
    question.answered = true;
  }
  // Destroying the dialog runs on_destroy, which frees the Question, so nothing may use `question`
  // after this line.
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// A question closed without an answer (Escape, the window going away) refuses this once and
// remembers nothing, so the page may ask again.
void on_destroy(GtkWidget* /*dialog*/, gpointer user_data) {
  // Runs once per dialog and owns the Question from here on; its references to the request and the
  // context are dropped with it.
  const std::unique_ptr<Question> question(static_cast<Question*>(user_data));
  if (!question->answered) webkit_permission_request_deny(question->request.get());
}

void ask(WebKitWebView* view, WebKitPermissionRequest* request, const std::string& app_name) {
  auto* parent = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view)));
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "Allow %s to show desktop notifications?", app_name.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog),
                                           "They announce new messages. Your answer is remembered.");
  gtk_window_set_title(GTK_WINDOW(dialog), gtk_window_get_title(parent));
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Deny", GTK_RESPONSE_REJECT, "_Allow", GTK_RESPONSE_ACCEPT,
                         nullptr);
  // A stray Enter should not grant what the user did not read.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);

  // The Question holds its own references, so the request and the context outlive the handler that
  // received them until the dialog is gone.
  auto question = std::make_unique<Question>();
  question->request.reset(WEBKIT_PERMISSION_REQUEST(g_object_ref(request)));
  question->context.reset(WEBKIT_WEB_CONTEXT(g_object_ref(webkit_web_view_get_context(view))));
  // "response" gets a borrowed pointer, and "destroy" takes ownership, so the Question is freed
  // once, after any response.
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), question.get());
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_destroy), question.release());
  gtk_window_present(GTK_WINDOW(dialog));
}

gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                               gpointer /*user_data*/) {
  if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;  // WebKit's default refuses it
  const PermissionState& state = state_of(webkit_web_view_get_context(view));
  // A view that shows_bundle does not accept is refused without a question.
  if (!shows_bundle(view)) {
    webkit_permission_request_deny(request);
  } else if (state.answer) {
    apply(request, *state.answer);
  } else {
    ask(view, request, state.app_name);
  }
  return TRUE;
}

}  // namespace

void remember_notification_permission(WebKitWebContext* context,
                                      std::optional<std::filesystem::path> memory_file,
                                      std::string app_name) {
  auto state = std::make_unique<PermissionState>();
  if (memory_file) state->memory.emplace(std::move(*memory_file));
  // With no file, or no answer read from it, the answer starts out unknown and the first request
  // asks.
  state->answer = state->memory ? state->memory->read() : std::nullopt;
  state->app_name = std::move(app_name);
  // The pointer passed to the signal stays valid because the context owns the state through the
  // data key below and frees it only when finalized.
  g_signal_connect(context, "initialize-notification-permissions", G_CALLBACK(on_initialize_permissions),
                   state.get());
  g_object_set_data_full(G_OBJECT(context), state_key, state.release(), delete_released<PermissionState>);
}

void answer_notification_requests(WebKitWebView* view) {
  // Connected before the permission handler, so the view's bundle pages are already tracked when
  // the first request arrives.
  track_bundle_pages(view);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
}

}  // namespace velto
