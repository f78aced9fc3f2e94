#pragma once

#include "shell/Application.h"
#include "shell/WindowOptions.h"

namespace tavrel {

// What the main window does with page requests for a new window: the program never opens a second window.
NewWindowHandler makeNewWindowHandler(AppHandle app);

} // namespace tavrel
