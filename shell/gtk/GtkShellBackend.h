#pragma once

#include "shell/ShellBackend.h"

#include <memory>

namespace tavrel {

// The window shell on GTK 4 and WebKitGTK. GTK types stay out of this header so that code which only
// creates the backend needs no GTK include path.
std::unique_ptr<ShellBackend> createGtkShellBackend();

} // namespace tavrel
