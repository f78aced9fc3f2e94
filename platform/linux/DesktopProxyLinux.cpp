#include "platform/DesktopProxy.h"

#include <gio/gio.h>

#include <string_view>

namespace tavrel::platform {

std::function<std::optional<std::string>(const std::string& url)> desktopProxyResolver()
{
    return [](const std::string& url) -> std::optional<std::string> {
        GError* error = nullptr;
        gchar** proxies = g_proxy_resolver_lookup(g_proxy_resolver_get_default(), url.c_str(), nullptr, &error);
        if (!proxies) {
            g_clear_error(&error);
            return std::nullopt;
        }
        std::optional<std::string> chosen;
        if (proxies[0] && std::string_view(proxies[0]) != "direct://")
            chosen = proxies[0];
        g_strfreev(proxies);
        return chosen;
    };
}

} // namespace tavrel::platform
