/*
 * Runs a shell command through popen with standard error merged into standard output, reading
 * until the command ends.
 */
#include "ShellCommand.h"

#include <cstdio>
#include <sys/wait.h>

namespace tavrel::testing {

ShellOutcome runShell(const std::string& command)
{
    ShellOutcome outcome;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return outcome;
    char block[4096];
    while (std::size_t got = std::fread(block, 1, sizeof block, pipe))
        outcome.output.append(block, got);
    int status = pclose(pipe);
    // A command killed by a signal reports -1, as a failed popen does.
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

std::string shellWord(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

} // namespace tavrel::testing
