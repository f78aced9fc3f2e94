#pragma once

#include "shell/ServiceDefinition.h"

namespace tavrel {

// The "opener" service as the program registers it with the shell.
ServiceDefinition openerService();

} // namespace tavrel
