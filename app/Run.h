#pragma once

namespace tavrel {

// Runs the program: opens the window, checks for updates in the background, and ends the process when the
// window closes. Answers --version and --help without opening anything. Never returns.
[[noreturn]] void run(int argc, char** argv);

} // namespace tavrel
