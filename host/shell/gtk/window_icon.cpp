#include "window_icon.hpp"

#include <optional>
#include <string_view>

#include "asset_lookup.hpp"

namespace velto {
namespace {
constexpr std::string_view icon_key = "/icon-192.png";
}

GObjectPtr<GdkPixbuf> load_window_icon(std::span<const AssetEntry> assets) {
  const std::optional<ServedAsset> icon = serve_asset(assets, icon_key);
  // Unknown paths resolve to the start page, so only an exact key is the icon.
  if (!icon || icon->key != icon_key) return nullptr;
  const GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  const bool decoded =
      gdk_pixbuf_loader_write(loader.get(), icon->bytes.data(), icon->bytes.size(), nullptr) != 0;
  if (gdk_pixbuf_loader_close(loader.get(), nullptr) == 0 || !decoded) return nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  return GObjectPtr<GdkPixbuf>(pixbuf != nullptr ? GDK_PIXBUF(g_object_ref(pixbuf)) : nullptr);
}

}  // namespace velto
