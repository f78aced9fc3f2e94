#pragma once

#include "base/Result.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tavrel::platform {

// The program's command-line arguments as the process received them, the program path first.
std::vector<std::string> commandLineArguments();

// The path of the running executable, with links resolved.
Result<std::filesystem::path> executablePath();

// Runs a program found through the search path with standard input from nothing, waits for it, and returns
// its exit status (-1 when it could not be started or did not exit normally).
int runProgramAndWait(const std::vector<std::string>& arguments);

// Ends the process at once with the status, after flushing the standard streams. Exit handlers and static
// destructors are skipped on purpose: abandoned background tasks may still be running.
[[noreturn]] void endProcess(int status);

// Starts a new copy of the running program with the same arguments (all but the program path) and ends
// this process with status 0, whether or not the start worked.
[[noreturn]] void relaunch();

} // namespace tavrel::platform
