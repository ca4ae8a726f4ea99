#pragma once
// What the host offers only the interface's own pages (its secrets, the notification question)
// needs to know whose page a view shows.
#include <webkit2/webkit2.h>

namespace velto {

// Starts following which document `view` shows; calling it again for the same view does nothing.
void track_bundle_pages(WebKitWebView* view);

// Whether the document in the main frame of `view` came from the interface bundle. Taken when a load
// commits, not from the view's address, which names a page still loading while the old one runs on.
// False for a view that is not tracked.
bool shows_bundle(WebKitWebView* view);

}  // namespace velto
