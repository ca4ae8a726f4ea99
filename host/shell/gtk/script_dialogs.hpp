#pragma once
// Answers the page's alert, confirm, prompt and before-unload requests with modal GTK dialogs over
// the window, instead of WebKit's in-page sheets.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace velto {

void answer_script_dialogs(WebKitWebView* view);

}  // namespace velto
