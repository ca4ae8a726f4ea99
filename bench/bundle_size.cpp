// Prints the size of the interface bundle compiled into velto:
//   entries=N brotli_bytes=B raw_bytes=R
// Entries sharing one compressed array (identical files) count their Brotli bytes once.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <set>

#include "asset_table.hpp"

int main() {
  std::set<const std::uint8_t*> blobs;
  std::size_t brotli_bytes = 0;
  std::size_t raw_bytes = 0;
  for (const velto::AssetEntry& entry : velto::embedded_assets()) {
    if (blobs.insert(entry.brotli.data()).second) {
      brotli_bytes += entry.brotli.size();
    }
    raw_bytes += entry.size;
  }
  std::cout << "entries=" << velto::embedded_assets().size() << " brotli_bytes=" << brotli_bytes
            << " raw_bytes=" << raw_bytes << '\n';
}
