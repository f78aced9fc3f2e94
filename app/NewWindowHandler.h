#pragma once

#include "shell/Application.h"
#include "shell/WindowOptions.h"

namespace tavrel {

// What the main window does with page requests for a new window: the program never opens a second window;
// a web, mail or telephone address goes to the desktop's default program instead.
NewWindowHandler makeNewWindowHandler(AppHandle app);

// What the main window does with a navigation to an address it cannot show: a mail or telephone address goes
// to the desktop's default program; the page stays.
OutsideNavigationHandler makeOutsideNavigationHandler(AppHandle app);

// A mail address without the parameters that attach files ("attach", "attachment"): a page must not be able
// to attach the user's local files to a message.
std::string withoutAttachments(std::string_view mailto);

} // namespace tavrel
