/*
 * Serves the program's URL scheme through WebKit. For each request, answer runs on the main
 * thread, keeps a reference to the request, and builds the response from the asset store on the
 * application's background pool. It then posts finish back to the main thread, which turns that
 * response into a WebKit response with its status, headers and content type. registerAppScheme
 * installs answer on the default web context and marks the scheme as secure and CORS-enabled.
 */
#include "shell/gtk/AppSchemeHandler.h"

#include "shell/AppAssetResponse.h"
#include "shell/AppUrl.h"
#include "shell/Application.h"

#include <webkit/webkit.h>

#include <memory>
#include <string>

namespace tavrel::gtk {
namespace {

void finish(WebKitURISchemeRequest* request, const AppAssetResponse& answer)
{
    // g_bytes_new copies the body, so the AppAssetResponse may be freed once this function
    // returns.
    GBytes* body = g_bytes_new(answer.body.data(), answer.body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
    webkit_uri_scheme_response_set_status(response, answer.status, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : answer.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_content_type(response, std::string(answer.header("Content-Type")).c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    // These drop only the references this function created.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(body);
}

void answer(WebKitURISchemeRequest* request, gpointer data)
{
    auto* application = static_cast<Application*>(data);
    std::string url = webkit_uri_scheme_request_get_uri(request);
    // The request is only touched on the main thread: here, and where it is finished.
    g_object_ref(request);
    (void)application->spawn([application, request, url = std::move(url)] {
        // Built off the main thread, then held in a shared pointer so the main-thread function
        // that finishes the request can carry it.
        auto response = std::make_shared<AppAssetResponse>(respondToAppRequest(application->context().assets(), url));
        application->runOnMainThread([request, response] {
            finish(request, *response);
            // Releases the reference taken in answer, after the request has been finished.
            g_object_unref(request);
        });
    });
}

} // namespace

void registerAppScheme(Application& application)
{
    WebKitWebContext* context = webkit_web_context_get_default();
    std::string scheme(appScheme);
    // The application is passed with no destroy function, so the context never frees it and it
    // must outlive every request.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer, &application, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

} // namespace tavrel::gtk
