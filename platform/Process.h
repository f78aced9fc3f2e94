#pragma once

#include "base/Result.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tavrel::platform {

// Records the running executable's path and the command-line arguments. Call it first thing in main: an
// update replaces the folder the executable was started from, and from then on the kernel's link to the
// running executable names the old copy, in a folder that is being removed, while the recorded path names
// the new version. Without a call, they are recorded on first use.
void recordInvocation(int argc, char** argv);

// The program's command-line arguments as the process received them, the program path first.
std::vector<std::string> commandLineArguments();

// The path of the executable as the program started, with links resolved.
Result<std::filesystem::path> executablePath();

// Runs a program found through the search path with standard input from nothing, waits for it, and returns
// its exit status (-1 when it could not be started or did not exit normally).
int runProgramAndWait(const std::vector<std::string>& arguments);

// Ends the process at once with the status, after flushing the standard streams. Exit handlers and static
// destructors are skipped on purpose: abandoned background tasks may still be running.
[[noreturn]] void endProcess(int status);

// Starts the recorded executable with the recorded arguments (all but the program path) and ends this
// process with status 0, whether or not the start worked. After an update that is the new version.
[[noreturn]] void relaunch();

} // namespace tavrel::platform
