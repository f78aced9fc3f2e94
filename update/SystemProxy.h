#pragma once

#include <functional>
#include <optional>
#include <string>

namespace tavrel {

// Asks the desktop's proxy settings which proxy serves a URL: a proxy URL, or nothing for a direct
// connection. The platform layer provides it at start, so that the updater does not depend on the desktop.
using SystemProxyResolver = std::function<std::optional<std::string>(const std::string& url)>;

void setSystemProxyResolver(SystemProxyResolver resolver);
std::optional<std::string> systemProxyFor(const std::string& url);

} // namespace tavrel
