#include "platform/Process.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace tavrel::platform {

std::vector<std::string> commandLineArguments()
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
        start = end + 1;
    }
    return arguments;
}

void endProcess(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

void relaunch()
{
    std::vector<std::string> arguments = commandLineArguments();
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        endProcess(0);
    path[length] = '\0';

    std::vector<char*> argv;
    argv.push_back(path);
    for (std::size_t i = 1; i < arguments.size(); ++i)
        argv.push_back(arguments[i].data());
    argv.push_back(nullptr);

    pid_t child = 0;
    posix_spawn(&child, path, nullptr, nullptr, argv.data(), environ);
    endProcess(0);
}

} // namespace tavrel::platform
