#pragma once
// Serves the interface bundle to the web view from memory through a custom URI scheme, so the
// interface has a stable secure origin (velto://localhost) and nothing is read from disk.
#include <webkit2/webkit2.h>

#include <span>
#include <string>
#include <string_view>

#include "asset_table.hpp"

namespace velto {

inline constexpr std::string_view asset_scheme = "velto";

// The address a web view loads to show `path` of the bundle.
std::string asset_uri(std::string_view path);

// Registers the scheme on `context` as secure and CORS-enabled; `assets` must outlive the context.
void register_asset_scheme(WebKitWebContext* context, std::span<const AssetEntry> assets);

}  // namespace velto
