#pragma once

#include "shell/Application.h"

#include <functional>

namespace tavrel {

// Work started in the background once the window is up; the program never waits for it.
using StartupTask = std::function<void(const AppHandle&)>;

// The boot page's background, which the window shows from its first frame.
inline constexpr RgbColor bootBackground{0x0B, 0x0C, 0x0F};

// Opens the main window on the boot page, then starts the startup task. When the window cannot be made,
// the error comes back at once and the task is never started.
Result<void> setUpMainWindow(const AppHandle& app, const StartupTask& startupTask);

} // namespace tavrel
