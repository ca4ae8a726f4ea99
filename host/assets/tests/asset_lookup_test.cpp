/*
 * Unit tests for the asset lookup against a small in-memory table, built during static
 * initialisation by Brotli-compressing three short texts. Several entries share one compressed
 * array, and one entry records a size its bytes do not decompress to. The tests cover resolution
 * with fallbacks and path normalisation, percent decoding with replacement, content types by
 * extension, and the refusal of a corrupt entry.
 */
#include "asset_lookup.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velto {
namespace {

// Sizes the output by the encoder's worst-case bound plus slack, then shrinks it to the length the
// encoder reports.
std::vector<std::uint8_t> brotli(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

const std::vector<std::uint8_t> page = brotli("<!doctype html>");
const std::vector<std::uint8_t> icon = brotli("icon bytes");
const std::vector<std::uint8_t> other = brotli("other");

// Sizes are the decompressed text lengths: 15 for the page, 10 for the icon text and 5 for
// "other". "/corrupt.js" claims 99 for the 10-byte icon text, so serving it is refused.
const std::array<AssetEntry, 11> table{{
    {"/index.html", page, 15},
    {"/assets/index-abc.js", other, 5},
    {"/assets/index-abc.css", other, 5},
    {"/manifest.json", other, 5},
    {"/icon-192.png", icon, 10},
    {"/icon-512.png", icon, 10},
    {"/about.html", other, 5},
    {"/docs/index.html", other, 5},
    {"/caf\xC3\xA9.txt", other, 5},
    {"/a b.txt", other, 5},
    {"/corrupt.js", icon, 99},
}};

TEST(ResolveAsset, YieldsTheFileItsFallbackOrTheStartPage) {
  // Rows with "..", an escaped NUL, a bad escape or a cut-off UTF-8 sequence reach the start page
  // only because no candidate key built from them is in the table. They are never rejected
  // outright.
  const std::array<std::pair<std::string_view, std::string_view>, 24> cases{{
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/index.html/", "/index.html"},
      {"/assets/index-abc.css", "/assets/index-abc.css"},
      {"/assets/index-abc.css?v=2#top", "/assets/index-abc.css"},
      {"/manifest.json/", "/manifest.json"},
      {"/manifest", "/index.html"},  // no "manifest.html" nor "manifest/index.html"
      {"/unknown", "/index.html"},
      {"/unknown/", "/index.html"},
      {"/about", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/caf%C3%A9.txt", "/caf\xC3\xA9.txt"},
      {"/caf%c3%a9.txt", "/caf\xC3\xA9.txt"},
      {"/a%20b.txt", "/a b.txt"},
      {"/assets%2Findex-abc.css", "/assets/index-abc.css"},
      {"//assets//./index-abc.css", "/assets/index-abc.css"},
      {"/../manifest.json", "/index.html"},
      {"/%2e%2e/%2e%2e/etc/passwd", "/index.html"},
      {"/manifest.json%00", "/index.html"},
      {"/%zz", "/index.html"},
      {"/caf%C3.txt", "/index.html"},
      {"/icon-192.png", "/icon-192.png"},
  }};
  for (const auto& [request, key] : cases) {
    const AssetEntry* entry = resolve_asset(table, request);
    ASSERT_NE(entry, nullptr) << request;
    EXPECT_EQ(entry->key, key) << request;
  }
}

TEST(ResolveAsset, FailsOnlyWithoutAStartPage) {
  // Without its first entry the table lacks "/index.html", so all four candidate keys for
  // "/nothing" miss.
  EXPECT_EQ(resolve_asset(std::span(table).subspan(1), "/nothing"), nullptr);
}

TEST(PercentDecode, ReplacesMalformedEscapesAndInvalidUtf8) {
  const std::string fffd = "\xEF\xBF\xBD";
  // A '%' with no characters after it, or with only one, yields one U+FFFD, and any remaining
  // character is kept as text.
  const std::array<std::pair<std::string_view, std::string>, 12> cases{{
      {"a%20b", "a b"},
      {"%41%4a%4A", "AJJ"},
      {"%zz", fffd + "zz"},
      {"%4", fffd + "4"},
      {"ab%", "ab" + fffd},
      {"%C3%A9", "\xC3\xA9"},
      {"%C3", fffd},
      {"%FF", fffd},
      {"%E2%82", fffd},                   // one truncated sequence, one replacement
      {"%ED%A0%80", fffd + fffd + fffd},  // encoded surrogate
      {"%F0%9F%98%80", "\xF0\x9F\x98\x80"},
      {"x%00y", std::string("x\0y", 3)},
  }};
  for (const auto& [encoded, decoded] : cases) EXPECT_EQ(percent_decode_lossy(encoded), decoded) << encoded;
}

TEST(ServeAsset, DecompressesWithTheContentTypeOfItsKind) {
  // "/anything" misses every other key and falls back to the start page, whose ".html" key gives
  // text/html.
  const auto start = serve_asset(table, "/anything");
  ASSERT_TRUE(start);
  EXPECT_EQ(std::string(start->bytes.begin(), start->bytes.end()), "<!doctype html>");
  EXPECT_EQ(start->content_type, "text/html");

  const auto small = serve_asset(table, "/icon-192.png");
  const auto large = serve_asset(table, "/icon-512.png");
  ASSERT_TRUE(small && large);
  // Both icon entries share one compressed array, so their decoded bytes must be equal.
  EXPECT_EQ(small->bytes, large->bytes);
  EXPECT_EQ(small->content_type, "image/png");

  EXPECT_EQ(serve_asset(table, "/assets/index-abc.js")->content_type, "text/javascript");
  EXPECT_EQ(serve_asset(table, "/assets/index-abc.css")->content_type, "text/css");
  EXPECT_EQ(serve_asset(table, "/manifest.json")->content_type, "application/json");
}

TEST(ContentType, FollowsTheFileNamesLastExtension) {
  const std::array<std::pair<std::string_view, std::string_view>, 5> cases{{
      {"/assets/libsodium-abc.wasm", "application/wasm"},  // compiled while streaming only under this type
      {"/assets/chunk.min.js", "text/javascript"},
      {"/manifest.webmanifest", "application/manifest+json"},
      {"/archive.tar.gz", "application/octet-stream"},
      {"/assets.v2/LICENSE", "application/octet-stream"},
  }};
  for (const auto& [key, type] : cases) EXPECT_EQ(content_type_for(key), type) << key;
}

TEST(ServeAsset, RefusesAnEntryThatDoesNotDecompressToItsSize) {
  EXPECT_FALSE(serve_asset(table, "/corrupt.js"));
}

}  // namespace
}  // namespace velto
