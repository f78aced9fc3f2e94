#pragma once

#include "base/Result.h"
#include "shell/ServiceDefinition.h"

#include <optional>
#include <string>

namespace tavrel {

// The "opener" service as the program registers it with the shell, with its link-click page script.
ServiceDefinition openerService();

// Opens an address with the system's default program for it (or the named application). The address is
// passed on as it is.
Result<void> openAddress(const std::string& address, const std::optional<std::string>& application = std::nullopt);

} // namespace tavrel
