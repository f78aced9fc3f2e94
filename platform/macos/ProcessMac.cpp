#include "platform/BundleRelaunch.h"
#include "platform/Process.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <mach-o/dyld.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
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
    std::uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::string path(size, '\0');
    if (_NSGetExecutablePath(path.data(), &size) != 0)
        return failure("cannot find the running executable");
    path.resize(path.find('\0') == std::string::npos ? path.size() : path.find('\0'));
    std::error_code error;
    auto resolved = std::filesystem::canonical(path, error);
    if (error)
        return failure("cannot find the running executable: " + error.message());
    return resolved;
}

const Invocation& invocation()
{
    // Without a recorded start there is no argument list to pass on.
    std::call_once(recordedOnce, [] { recorded() = {runningExecutable(), {}}; });
    return recorded();
}

// Starts a program without waiting for it, with its standard streams inherited or connected to nothing.
bool start(const std::vector<std::string>& command, bool quiet)
{
    std::vector<std::string> copies = command;
    std::vector<char*> argv;
    for (auto& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet)
        for (int stream : {0, 1, 2})
            posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", stream == 0 ? O_RDONLY : O_WRONLY, 0);
    pid_t child = 0;
    int started = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return started == 0;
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
    auto executable = executablePath();
    if (!executable)
        endProcess(0);
    const auto& all = invocation().arguments;
    std::vector<std::string> passedOn(all.begin() + (all.empty() ? 0 : 1), all.end());

    if (auto bundle = bundleOf(*executable)) {
        if (runProgramAndWait(bundleRelaunchCommand(*bundle, passedOn)) == 0)
            endProcess(0);
        std::ifstream plist(*bundle / "Contents" / "Info.plist");
        std::string text((std::istreambuf_iterator<char>(plist)), std::istreambuf_iterator<char>());
        if (auto name = bundleExecutableName(text)) {
            std::vector<std::string> command{(*bundle / "Contents" / "MacOS" / *name).string()};
            command.insert(command.end(), passedOn.begin(), passedOn.end());
            start(command, true);
            endProcess(0);
        }
    }
    std::vector<std::string> command{executable->string()};
    command.insert(command.end(), passedOn.begin(), passedOn.end());
    start(command, false);
    endProcess(0);
}

} // namespace tavrel::platform
