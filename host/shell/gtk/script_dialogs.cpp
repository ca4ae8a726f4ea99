/*
 * Replaces WebKit's own script dialogs (alert, confirm, leave-page confirmation and prompt) with
 * GTK message dialogs that are modal over the view's window. on_script_dialog builds the dialog,
 * takes a reference on the request and gives one PendingDialog to both the response and destroy
 * handlers. on_response writes the answer into the request and destroys the dialog. on_destroy
 * then closes the request, drops the reference and frees the PendingDialog; it runs last, and the
 * page waits until then.
 */
#include "script_dialogs.hpp"

#include <memory>

namespace velto {
namespace {

// One open dialog. The page waits until its script dialog is closed, which happens when the GTK
// dialog is destroyed, however that comes about (an answer, or the window going away).
struct PendingDialog {
  WebKitScriptDialog* request;
  GtkEntry* entry;  // prompts only
};

void on_response(GtkDialog* dialog, gint response, gpointer user_data) {
  const auto& pending = *static_cast<const PendingDialog*>(user_data);
  // Only OK counts as accepting, so Cancel, Escape or a closed window all answer false.
  const bool accepted = response == GTK_RESPONSE_OK;
  switch (webkit_script_dialog_get_dialog_type(pending.request)) {
    // An alert carries no answer; closing it in on_destroy is all it needs.
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(pending.request, static_cast<gboolean>(accepted));
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // Leaving the text unset makes prompt() return null, as a cancelled prompt should.
      if (accepted) webkit_script_dialog_prompt_set_text(pending.request, gtk_entry_get_text(pending.entry));
      break;
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void on_destroy(GtkWidget* /*dialog*/, gpointer user_data) {
  const std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(user_data));
  // The close comes before the unref, and it runs whether the user answered or the parent window
  // took the dialog down.
  webkit_script_dialog_close(pending->request);
  webkit_script_dialog_unref(pending->request);
}

GtkWidget* make_dialog(GtkWindow* parent, WebKitScriptDialog* request) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(request);
  const bool asks = type != WEBKIT_SCRIPT_DIALOG_ALERT;
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      asks ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s",
      webkit_script_dialog_get_message(request));
  gtk_window_set_title(GTK_WINDOW(dialog), gtk_window_get_title(parent));
  if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Stay on Page", GTK_RESPONSE_CANCEL, "_Leave Page",
                           GTK_RESPONSE_OK, nullptr);
  } else if (asks) {
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_OK,
                           nullptr);
  } else {
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_OK", GTK_RESPONSE_OK);
  }
  // OK is the default, so Enter accepts, in the prompt's entry as well.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  return dialog;
}

GtkEntry* add_prompt_entry(GtkWidget* dialog, WebKitScriptDialog* request) {
  GtkWidget* entry = gtk_entry_new();
  // Starts with the page's default text, so OK without typing returns that text.
  gtk_entry_set_text(GTK_ENTRY(entry), webkit_script_dialog_prompt_get_default_text(request));
  // Enter in the entry fires the default response, which is OK.
  gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
  gtk_container_add(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))), entry);
  gtk_widget_show(entry);
  return GTK_ENTRY(entry);
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* request, gpointer /*user_data*/) {
  auto* parent = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view)));
  GtkWidget* dialog = make_dialog(parent, request);
  GtkEntry* entry = webkit_script_dialog_get_dialog_type(request) == WEBKIT_SCRIPT_DIALOG_PROMPT
                        ? add_prompt_entry(dialog, request)
                        : nullptr;
  // The reference keeps the request alive after this handler returns, since the answer only comes
  // later from the dialog.
  auto* pending =
      std::make_unique<PendingDialog>(PendingDialog{webkit_script_dialog_ref(request), entry}).release();
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  // Both handlers share the one pointer, but only on_destroy frees it, and it runs after any
  // response.
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_destroy), pending);
  gtk_window_present(GTK_WINDOW(dialog));
  return TRUE;  // handled here; WebKit shows nothing of its own
}

}  // namespace

void answer_script_dialogs(WebKitWebView* view) {
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
}

}  // namespace velto
