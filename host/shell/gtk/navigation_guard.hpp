#pragma once
// Keeps a window on the interface: the web view never leaves the bundle's origin (a link, a dropped
// file or a script going elsewhere is refused), and a page's request for a new window hands an
// http(s) address to the desktop's own browser instead.
#include <webkit2/webkit2.h>

#include <string_view>
#include <vector>

namespace velto {

// `extra_origins` ("scheme://host[:port]") may be shown besides the bundle's; none in the product.
void keep_to_bundle(WebKitWebView* view, const std::vector<std::string_view>& extra_origins);

}  // namespace velto
