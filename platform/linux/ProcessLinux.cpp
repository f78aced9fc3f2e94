#include "platform/Process.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace tavrel::platform {

namespace {

struct Invocation {
    Result<std::filesystem::path> executable = failure("not recorded");
    std::vector<std::string> arguments;
};

Invocation& recorded()
{
    static Invocation invocation;
    return invocation;
}

std::once_flag recordedOnce;

Result<std::filesystem::path> runningExecutable()
{
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return failure("cannot find the running executable: " + error.message());
    return path;
}

std::vector<std::string> argumentsFromKernel()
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

const Invocation& invocation()
{
    std::call_once(recordedOnce, [] { recorded() = {runningExecutable(), argumentsFromKernel()}; });
    return recorded();
}

} // namespace

void recordInvocation(int argc, char** argv)
{
    std::call_once(recordedOnce, [argc, argv] { recorded() = {runningExecutable(), {argv, argv + argc}}; });
}

std::vector<std::string> commandLineArguments()
{
    return invocation().arguments;
}

Result<std::filesystem::path> executablePath()
{
    return invocation().executable;
}

int runProgramAndWait(const std::vector<std::string>& arguments)
{
    if (arguments.empty())
        return -1;
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (auto& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t child = 0;
    int started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return -1;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    auto executable = executablePath();
    if (!executable)
        endProcess(0);
    std::string path = executable->string();

    std::vector<char*> argv;
    argv.push_back(path.data());
    for (std::size_t i = 1; i < arguments.size(); ++i)
        argv.push_back(arguments[i].data());
    argv.push_back(nullptr);

    // The new copy starts with the standard streams only: whatever else this process holds (its display
    // connection, sockets, open files, some of them opened by libraries without close-on-exec) stays here.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t child = 0;
    posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    endProcess(0);
}

} // namespace tavrel::platform
