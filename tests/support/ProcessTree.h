#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

namespace tavrel::testing {

// A process and all its descendants, as /proc shows them now, the process first.
std::vector<pid_t> processTree(pid_t root);

// The command line of a process, its arguments separated by spaces (empty when it has gone).
std::string commandLineOf(pid_t pid);

// The descendants of a process that run the given executable (matched as part of the command line).
std::vector<pid_t> descendantsRunning(pid_t root, const std::string& executable);

} // namespace tavrel::testing
