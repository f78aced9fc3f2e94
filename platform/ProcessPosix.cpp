/*
 * Keeps the executable path and arguments in one record behind a once-flag, and starts children
 * with posix_spawn. Whichever runs first, recordInvocation or the first query, fills the record;
 * any later call to recordInvocation does nothing, so it only counts when made before every query.
 * runProgramAndWait searches the path and blocks until the child ends. startDetached needs a path
 * and returns at once. endProcess leaves without exit handlers.
 */
#include "platform/Process.h"
#include "platform/ProcessSystem.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tavrel::platform {
namespace {

struct Invocation {
    // Holds a failure until the record is filled; after that it holds whatever runningExecutable
    // returned, failure included.
    Result<std::filesystem::path> executable = failure("not recorded");
    std::vector<std::string> arguments;
};

Invocation& recorded()
{
    static Invocation invocation;
    return invocation;
}

std::once_flag recordedOnce;

const Invocation& invocation()
{
    std::call_once(recordedOnce, [] { recorded() = {runningExecutable(), argumentsFromSystem()}; });
    return recorded();
}

// posix_spawn's argument vector, pointing into the given strings.
std::vector<char*> argumentVector(std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (auto& argument : command)
        argv.push_back(argument.data());
    // posix_spawn needs the list to end in null. The pointers are valid only while the strings in
    // command live unchanged.
    argv.push_back(nullptr);
    return argv;
}

} // namespace

void recordInvocation(int argc, char** argv)
{
    // Does nothing once a query has filled the record, so the system's arguments are kept then.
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
    // A copy, because the strings must give writable char pointers and the caller's vector is
    // const.
    std::vector<std::string> command = arguments;
    std::vector<char*> argv = argumentVector(command);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t child = 0;
    // The p variant looks up argv[0] in PATH. Standard input is /dev/null, so the child cannot
    // read this process's input.
    int started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return -1;
    int status = 0;
    // Retries after EINTR so that a signal arriving during the wait does not lose the child's
    // status.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool startDetached(const std::vector<std::string>& arguments, bool quiet)
{
    if (arguments.empty())
        return false;
    std::vector<std::string> command = arguments;
    std::vector<char*> argv = argumentVector(command);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet)
        for (int stream : {0, 1, 2})
            posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", stream == 0 ? O_RDONLY : O_WRONLY, 0);
#if defined(__GLIBC__)
    // Whatever else this process holds (its display connection, sockets, open files, some of them opened by
    // libraries without close-on-exec) stays here.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    pid_t child = 0;
    // Without the p, there is no PATH search, so argv[0] must be a path. The child is never waited
    // for.
    int started = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return started == 0;
}

void endProcess(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status);
}

} // namespace tavrel::platform
