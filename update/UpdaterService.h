#pragma once

#include "shell/ServiceDefinition.h"

namespace tavrel {

// The "updater" service as the program registers it with the shell.
ServiceDefinition updaterService();

} // namespace tavrel
