#pragma once

#include "shell/ServiceDefinition.h"

namespace tavrel {

// The "dialog" service as the program registers it with the shell.
ServiceDefinition dialogService();

} // namespace tavrel
