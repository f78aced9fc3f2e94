#pragma once

#include "shell/ServiceDefinition.h"

#include <vector>

namespace tavrel {

// The shell's own command groups, in the order they are registered ahead of the program's services: path,
// event, window, webview, app, resources, image, menu, and the channel group of the bridge itself.
std::vector<ServiceDefinition> builtinCommandGroups();

// Replaces the page's print() with a bridge call, so that printing goes through the access policy.
extern const char* const printReplacementScript;

} // namespace tavrel
