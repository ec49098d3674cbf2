/*
 * Answers page requests for the custom scheme straight from memory. Registration hands WebKit a
 * callback and a bare pointer to the asset table; each later request looks up its path there,
 * wraps the decompressed bytes in a stream and finishes within the same call. A miss goes through
 * the same steps as an empty 404.
 */
#include "asset_scheme.h"

#include <libsoup/soup.h>

#include <optional>
#include <string>

#include "g_ptr.h"

namespace shell {

namespace {

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* assets = static_cast<const AssetsRecord*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<std::string> body;
  std::string_view type = "application/octet-stream";
  if (uri != nullptr && std::string_view(uri).starts_with(kOrigin) && path != nullptr) {
    body = assets->lookup(path);
    if (body) type = content_type_for(path);
  }
  const int status = body ? 200 : 404;
  if (!body) body.emplace();
  const auto size = static_cast<gint64>(body->size());
  // g_bytes_new copies the body, since WebKit may read the stream after this function has
  // returned.
  GBytesPtr bytes(g_bytes_new(body->data(), body->size()));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), status, status == 200 ? "OK" : "Not Found");
  const std::string type_text(type);
  webkit_uri_scheme_response_set_content_type(response.get(), type_text.c_str());
  // Without an explicit header `fetch` sees no content type on a custom scheme.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type_text.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const AssetsRecord& assets) {
  // No destroy callback is given, so the table stays the caller's.
  webkit_web_context_register_uri_scheme(context, kScheme, &on_request,
                                         const_cast<AssetsRecord*>(&assets), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

}  // namespace shell
