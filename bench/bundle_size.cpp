// Prints the size of the interface bundle compiled into velto:
//   entries=N brotli_bytes=B raw_bytes=R
// and, given the Vite manifest of the same build, the start path: the page, its entry script, every
// chunk the entry imports statically (transitively) and their stylesheets; what the window loads
// before it can draw anything:
//   start_entries=N start_brotli_bytes=B start_raw_bytes=R
// Entries sharing one compressed array (identical files) count their Brotli bytes once.
//
//   velto-bundle-size [MANIFEST]
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "asset_table.hpp"

namespace {

using velto::AssetEntry;

struct Size {
  std::size_t entries = 0;
  std::size_t brotli_bytes = 0;
  std::size_t raw_bytes = 0;
};

Size size_of(const std::vector<const AssetEntry*>& entries) {
  std::set<const std::uint8_t*> blobs;
  Size size{.entries = entries.size()};
  for (const AssetEntry* entry : entries) {
    if (blobs.insert(entry->brotli.data()).second) size.brotli_bytes += entry->brotli.size();
    size.raw_bytes += entry->size;
  }
  return size;
}

const AssetEntry& embedded(const std::string& key) {
  const std::span<const AssetEntry> table = velto::embedded_assets();
  const auto it = std::find_if(table.begin(), table.end(), [&](const AssetEntry& e) { return e.key == key; });
  if (it == table.end())
    throw std::runtime_error("the manifest names " + key + ", which velto does not embed");
  return *it;
}

// Follows "imports" only: "dynamicImports" load later, on demand.
std::vector<const AssetEntry*> start_path(const nlohmann::json& manifest) {
  std::set<std::string> files{"index.html"};
  std::vector<std::string> chunks;
  for (const auto& [name, chunk] : manifest.items()) {
    if (chunk.value("isEntry", false) && chunk.value("src", "") == "index.html") chunks.push_back(name);
  }
  if (chunks.empty()) throw std::runtime_error("the manifest has no entry for index.html");
  std::set<std::string> seen(chunks.begin(), chunks.end());
  while (!chunks.empty()) {
    const nlohmann::json& chunk = manifest.at(chunks.back());
    chunks.pop_back();
    files.insert(chunk.at("file").get<std::string>());
    for (const std::string& css : chunk.value("css", std::vector<std::string>{})) files.insert(css);
    for (const std::string& imported : chunk.value("imports", std::vector<std::string>{})) {
      if (seen.insert(imported).second) chunks.push_back(imported);
    }
  }
  std::vector<const AssetEntry*> entries;
  entries.reserve(files.size());
  for (const std::string& file : files) entries.push_back(&embedded("/" + file));
  return entries;
}

void print(const char* prefix, const Size& size) {
  std::cout << prefix << "entries=" << size.entries << ' ' << prefix << "brotli_bytes=" << size.brotli_bytes
            << ' ' << prefix << "raw_bytes=" << size.raw_bytes << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc > 2) throw std::invalid_argument("usage: velto-bundle-size [MANIFEST]");
    std::vector<const AssetEntry*> all;
    for (const AssetEntry& entry : velto::embedded_assets()) all.push_back(&entry);
    print("", size_of(all));
    if (argc == 2) {
      std::ifstream in(argv[1]);
      if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
      print("start_", size_of(start_path(nlohmann::json::parse(in))));
    }
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "velto-bundle-size: " << error.what() << '\n';
    return 1;
  }
}
