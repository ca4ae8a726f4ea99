#pragma once
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <span>

#include "asset_table.hpp"
#include "gobject_ptr.hpp"

namespace velto {

// The application icon decoded from the bundle, or null when the bundle has none.
GObjectPtr<GdkPixbuf> load_window_icon(std::span<const AssetEntry> assets);

}  // namespace velto
