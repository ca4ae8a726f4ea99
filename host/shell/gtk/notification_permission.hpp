#pragma once
// Desktop notifications for the interface. WebKit lets a page ask for them only from a user gesture;
// the user then answers a modal dialog once, the answer is remembered for the user, and each web
// process gets it as it starts, so the page knows at once. The notifications themselves go to the
// desktop through DesktopNotifier.
#include <webkit2/webkit2.h>

#include <filesystem>
#include <optional>
#include <string>

namespace velto {

// Hands the remembered answer to the web processes of `context`. The answer is kept in `memory_file`,
// or without one until the process ends. `app_name` is what the question calls the application.
void remember_notification_permission(WebKitWebContext* context,
                                      std::optional<std::filesystem::path> memory_file, std::string app_name);

// Answers the notification requests of `view`, whose context went through
// remember_notification_permission: the bundle's pages get the remembered answer or the question,
// any other page a refusal.
void answer_notification_requests(WebKitWebView* view);

}  // namespace velto
