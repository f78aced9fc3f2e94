#pragma once

#include "base/Result.h"

#include <optional>
#include <string>
#include <vector>

namespace tavrel::platform {

// Hands an address to the system, which opens it with the default program for its scheme, or with the named
// application. Waits until the system has taken it; fails when it cannot be opened.
Result<void> openWithSystem(const std::string& address, const std::optional<std::string>& application);

// The macOS command for it: "/usr/bin/open" with "--" and the address, or with "-a", the application, "--" and
// the address. "inAppBrowser" means no application.
std::vector<std::string> macOpenCommand(const std::string& address, const std::optional<std::string>& application);

} // namespace tavrel::platform
