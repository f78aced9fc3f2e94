/*
 * Supplies the Linux parts of the process record from /proc. It relaunches by starting the
 * recorded executable path with the recorded arguments.
 */
#include "platform/Process.h"
#include "platform/ProcessSystem.h"

#include <fstream>
#include <iterator>

namespace tavrel::platform {

Result<std::filesystem::path> runningExecutable()
{
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return failure("cannot find the running executable: " + error.message());
    return path;
}

std::vector<std::string> argumentsFromSystem()
{
    // The kernel keeps the arguments as NUL-terminated strings, so they need no re-parsing.
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    for (std::size_t start = 0; start < all.size();) {
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        arguments.push_back(all.substr(start, end - start));
        // A trailing NUL ends the last argument: "a\0b\0" gives "a" and "b", with no empty third
        // entry.
        start = end + 1;
    }
    return arguments;
}

void relaunch()
{
    auto executable = executablePath();
    if (!executable)
        endProcess(0);
    std::vector<std::string> command = commandLineArguments();
    // With no arguments at all, a slot is added so that the executable path still goes first.
    if (command.empty())
        command.emplace_back();
    // Replaces the program path with the recorded executable, so the new copy after an update
    // starts with the old copy's arguments.
    command.front() = executable->string();
    // The new copy starts with the standard streams only.
    (void)startDetached(command, false);
    endProcess(0);
}

} // namespace tavrel::platform
