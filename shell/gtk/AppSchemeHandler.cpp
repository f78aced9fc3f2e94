#include "shell/gtk/AppSchemeHandler.h"

#include "assets/AssetStore.h"
#include "shell/AppUrl.h"

#include <webkit/webkit.h>

#include <string>

namespace tavrel::gtk {
namespace {

const char* contentTypeFor(std::string_view key)
{
    if (key.ends_with(".css"))
        return "text/css";
    if (key.ends_with(".js"))
        return "text/javascript";
    return "text/html";
}

void answer(WebKitURISchemeRequest* request, gpointer data)
{
    const auto& assets = *static_cast<const AssetStore*>(data);
    std::string key = webkit_uri_scheme_request_get_path(request);
    if (key.empty() || key == "/")
        key = "/index.html";
    auto bytes = assets.lookUp(key);
    if (!bytes) {
        key = "/index.html";
        bytes = assets.lookUp(key);
    }
    if (!bytes) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found: %s", key.c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }

    gsize size = bytes->size();
    GBytes* body = g_bytes_new(bytes->data(), size);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, contentTypeFor(key));
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(appOrigin).c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(body);
}

} // namespace

void registerAppScheme(const AssetStore& assets)
{
    WebKitWebContext* context = webkit_web_context_get_default();
    std::string scheme(appScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer, const_cast<AssetStore*>(&assets), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

} // namespace tavrel::gtk
