#pragma once

#include <filesystem>
#include <string>

namespace tavrel::testing {

struct ShellOutcome {
    int status = -1;    // the exit status, or -1 when the command did not exit normally
    std::string output; // standard output and error together
};

// Runs a command line with /bin/sh and collects what it prints.
ShellOutcome runShell(const std::string& command);

// The path as one single-quoted shell word (test paths hold no single quotes).
std::string shellWord(const std::filesystem::path& path);

} // namespace tavrel::testing
