#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tavrel::platform {

// Looks up the desktop's proxy settings for a URL: the proxy's URL, or nothing for a direct connection.
// Safe to call from any thread; it may block while a proxy configuration script is consulted.
std::function<std::optional<std::string>(const std::string& url)> desktopProxyResolver();

} // namespace tavrel::platform
