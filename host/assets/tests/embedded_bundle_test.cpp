// Checks the bundle this build actually embeds, whatever its hashed names are.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "asset_lookup.hpp"

namespace velto {
namespace {

std::string text_of(const ServedAsset& asset) { return {asset.bytes.begin(), asset.bytes.end()}; }

// Returns the first bundled key with both the prefix and the suffix, finding hashed names without
// knowing the hash. It returns an empty view when none matches, which callers assert against.
std::string_view key_like(std::string_view prefix, std::string_view suffix) {
  for (const AssetEntry& entry : embedded_assets()) {
    if (entry.key.starts_with(prefix) && entry.key.ends_with(suffix)) return entry.key;
  }
  return {};
}

TEST(EmbeddedBundle, EveryEntryDecompressesToItsFile) {
  for (const AssetEntry& entry : embedded_assets()) {
    EXPECT_FALSE(entry.key.starts_with("/.")) << "the build's own records are not served: " << entry.key;
    // Serving by an entry's own key must reach that same entry, which fails if a duplicate key
    // shadows it. It must also decompress to the recorded size.
    const auto served = serve_asset(embedded_assets(), entry.key);
    ASSERT_TRUE(served) << entry.key;
    EXPECT_EQ(served->key, entry.key);
    EXPECT_EQ(served->bytes.size(), entry.size);
  }
}

TEST(EmbeddedBundle, StartPageDrawsTheWaitingScreenAndLinksTheHashedScriptAndStylesheet) {
  const auto start = serve_asset(embedded_assets(), "/");
  ASSERT_TRUE(start);
  const std::string html = text_of(*start);
  const std::string_view script = key_like("/assets/index-", ".js");
  const std::string_view style = key_like("/assets/index-", ".css");
  ASSERT_FALSE(script.empty());
  ASSERT_FALSE(style.empty());
  // The start page must name both hashed files, tying it to the files actually bundled.
  EXPECT_NE(html.find(script), std::string::npos);
  EXPECT_NE(html.find(style), std::string::npos);
  EXPECT_NE(html.find(">Connecting to Relay...</div></div>"), std::string::npos)
      << "the waiting screen is drawn before any script runs";
  EXPECT_EQ(serve_asset(embedded_assets(), style)->content_type, "text/css");
  // Expects the bundle to hold none of "/manifest", "/manifest.html" and "/manifest/index.html",
  // so the lookup falls back to the start page.
  EXPECT_EQ(serve_asset(embedded_assets(), "/manifest")->key, "/index.html");
}

TEST(EmbeddedBundle, LibsodiumsWebAssemblyIsAFileOfItsOwn) {
  const std::string_view module = key_like("/assets/libsodium-", ".wasm");
  ASSERT_FALSE(module.empty());
  const auto served = serve_asset(embedded_assets(), module);
  ASSERT_TRUE(served);
  EXPECT_EQ(served->content_type, "application/wasm");
  // The expected prefix contains NULs, hence the explicit length of 8.
  EXPECT_TRUE(text_of(*served).starts_with(std::string_view("\0asm\1\0\0\0", 8)));
}

TEST(EmbeddedBundle, IconsAreRealPngImages) {
  for (const std::string_view key : {"/icon-192.png", "/icon-512.png"}) {
    const auto icon = serve_asset(embedded_assets(), key);
    ASSERT_TRUE(icon) << key;
    EXPECT_EQ(icon->key, key);
    EXPECT_TRUE(text_of(*icon).starts_with("\x89PNG\r\n\x1a\n")) << key;
  }
}

}  // namespace
}  // namespace velto
