#pragma once

#include "shell/ServiceDefinition.h"

namespace tavrel {

// The "process" service as the program registers it with the shell.
ServiceDefinition processService();

} // namespace tavrel
