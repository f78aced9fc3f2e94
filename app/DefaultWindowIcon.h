#pragma once

#include "shell/WindowIcon.h"

namespace tavrel {

// The icon every window gets unless it names another; made from icons/32x32.png when the program is built.
WindowIcon defaultWindowIcon();

} // namespace tavrel
