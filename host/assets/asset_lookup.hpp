#pragma once
// Resolving a web-view request path against the asset table, and serving the
// matched file decompressed. Plain code: no file system, no platform calls.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "asset_table.hpp"

namespace velto {

struct ServedAsset {
  std::string_view key;
  std::string_view content_type;
  std::vector<std::uint8_t> bytes;
};

// Decodes %XX escapes; a malformed escape or invalid UTF-8 becomes U+FFFD.
std::string percent_decode_lossy(std::string_view text);

// The entry a request path yields: the file itself, the file + ".html",
// the file + "/index.html", else the start page. Null only without a start page.
const AssetEntry* resolve_asset(std::span<const AssetEntry> table, std::string_view request_path);

std::string_view content_type_for(std::string_view key);

// Resolves and decompresses; nullopt when nothing matches or an entry is corrupt.
std::optional<ServedAsset> serve_asset(std::span<const AssetEntry> table, std::string_view request_path);

}  // namespace velto
