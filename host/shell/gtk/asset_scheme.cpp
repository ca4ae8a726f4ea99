/*
 * Serves the embedded asset table to WebKit under the velto scheme. register_asset_scheme gives
 * WebKit a heap copy of the span as handler data, released through delete_released when the
 * context drops it. serve_request looks up each request's path with serve_asset. A miss finishes
 * with a GIO not-found error. A hit is wrapped in a memory stream and finished with a 200
 * response, with the content type set both as WebKit's type and as a Content-Type header.
 * asset_uri builds the addresses this handler answers.
 */
#include "asset_scheme.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "asset_lookup.hpp"
#include "gobject_ptr.hpp"

namespace velto {
namespace {

using Assets = std::span<const AssetEntry>;
using Bytes = std::vector<std::uint8_t>;

// Hands the decompressed file to GLib without copying it; the stream frees it when done.
GBytes* bytes_taking(Bytes&& data) {
  // The vector sits on the heap so its buffer stays put. Start and size are read before release(),
  // after which `owned` no longer points at it.
  auto owned = std::make_unique<Bytes>(std::move(data));
  const void* start = owned->data();
  const std::size_t size = owned->size();
  return g_bytes_new_with_free_func(start, size, delete_released<Bytes>, owned.release());
}

void serve_request(WebKitURISchemeRequest* request, gpointer user_data) {
  // user_data is the span copy registered with the handler.
  const Assets& assets = *static_cast<const Assets*>(user_data);
  const gchar* path = webkit_uri_scheme_request_get_path(request);
  // A null path becomes "", and serve_asset decides what that means.
  std::optional<ServedAsset> asset = serve_asset(assets, path != nullptr ? path : "");
  if (!asset) {
    const GErrorPtr error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND,
                                      "The interface bundle cannot answer %s",
                                      webkit_uri_scheme_request_get_uri(request)));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  // The length is taken before the move, because after the move the size of asset->bytes can no
  // longer be relied on.
  const auto length = static_cast<gint64>(asset->bytes.size());
  // Makes a null-terminated copy for the C calls below.
  const std::string content_type(asset->content_type);
  GBytes* bytes = bytes_taking(std::move(asset->bytes));
  const GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  // The stream holds its own reference to the bytes, so after this unref the stream alone owns
  // them.
  g_bytes_unref(bytes);
  const GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  // The type alone is not a header, and the page's fetch() reads headers.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

std::string asset_uri(std::string_view path) {
  std::string uri(asset_scheme);
  uri += "://localhost/";
  uri += path.starts_with('/') ? path.substr(1) : path;
  return uri;
}

void register_asset_scheme(WebKitWebContext* context, std::span<const AssetEntry> assets) {
  const std::string scheme(asset_scheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_request,
                                         std::make_unique<Assets>(assets).release(), delete_released<Assets>);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace velto
