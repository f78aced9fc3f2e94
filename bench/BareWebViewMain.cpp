// The start-up benchmark's bare contender: the least a GTK 4 + WebKitGTK program can do to show the same boot
// page, with the toolkits' defaults. One window, one web view, and the boot page files served from a folder
// over a scheme of its own, as the program serves its embedded copy. No bridge, no services, no update check,
// and like the program no application id, so it claims nothing on the session bus.
//
//   tavrel-bench-bare-webview FRONTEND_FOLDER

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>

namespace {

std::string frontendFolder;

const char* contentTypeFor(const std::string& path)
{
    if (path.ends_with(".html"))
        return "text/html";
    if (path.ends_with(".css"))
        return "text/css";
    if (path.ends_with(".js"))
        return "text/javascript";
    return "application/octet-stream";
}

void serveBootFile(WebKitURISchemeRequest* request, gpointer)
{
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.empty() || path == "/")
        path = "/index.html";
    gchar* contents = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    if (path.find("..") != std::string::npos
        || !g_file_get_contents((frontendFolder + path).c_str(), &contents, &length, &error)) {
        if (!error)
            error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GInputStream* stream = g_memory_input_stream_new_from_data(contents, static_cast<gssize>(length), g_free);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(length), contentTypeFor(path));
    g_object_unref(stream);
}

void activate(GtkApplication* application, gpointer)
{
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "boot", serveBootFile, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "boot");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "boot");

    GtkWidget* window = gtk_application_window_new(application);
    gtk_window_set_title(GTK_WINDOW(window), "Tavrel");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    GtkWidget* webView = webkit_web_view_new();
    gtk_window_set_child(GTK_WINDOW(window), webView);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(webView), "boot://localhost/index.html");
    gtk_window_present(GTK_WINDOW(window));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        g_printerr("usage: tavrel-bench-bare-webview FRONTEND_FOLDER\n");
        return 2;
    }
    frontendFolder = argv[1];
    GtkApplication* application = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(application, "activate", G_CALLBACK(activate), nullptr);
    char* programName[] = {argv[0], nullptr};
    int status = g_application_run(G_APPLICATION(application), 1, programName);
    g_object_unref(application);
    return status;
}
