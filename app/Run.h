#pragma once

namespace tavrel {

// Runs the program: opens the window, checks for updates in the background, and ends the process when the
// window closes. Never returns.
[[noreturn]] void run();

} // namespace tavrel
