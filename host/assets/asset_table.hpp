#pragma once
// The interface bundle compiled into the executable: each entry is one file,
// Brotli-compressed. Entries with identical content share one byte array.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace velto {

struct AssetEntry {
  std::string_view key;  // "/index.html", "/assets/index-<hash>.js", ...
  std::span<const std::uint8_t> brotli;
  std::size_t size;  // decompressed length
};

// Defined by the generated bundle source linked into each executable.
std::span<const AssetEntry> embedded_assets();

}  // namespace velto
