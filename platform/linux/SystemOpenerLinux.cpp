/*
 * Opens an address with GIO. It uses the default handler for the address's scheme, or an
 * application built from the given command line that receives the address as a URI.
 */
#include "platform/SystemOpener.h"

#include <gio/gio.h>

namespace tavrel::platform {

Result<void> openWithSystem(const std::string& address, const std::optional<std::string>& application)
{
    GError* error = nullptr;
    bool opened = false;
    if (!application || *application == "inAppBrowser") {
        opened = g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error);
    } else if (GAppInfo* info = g_app_info_create_from_commandline(application->c_str(), nullptr,
                                                                     G_APP_INFO_CREATE_SUPPORTS_URIS, &error)) {
        // A one-element list on the stack. It only borrows the address string for the launch call,
        // and nothing frees it.
        GList uris{const_cast<char*>(address.c_str()), nullptr, nullptr};
        opened = g_app_info_launch_uris(info, &uris, nullptr, &error);
        g_object_unref(info);
    }
    if (opened)
        return {};
    // Falls back to a fixed message when GIO reported no error.
    std::string text = error ? error->message : "the address could not be opened";
    g_clear_error(&error);
    return failure(text);
}

} // namespace tavrel::platform
