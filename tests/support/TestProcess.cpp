/*
 * Starts a program under test with posix_spawn in a temporary home holding its own XDG folders,
 * with input from /dev/null and output and error written to files there. The constructor builds
 * the environment from the current one plus overrides, and a failed start leaves m_pid at -1.
 * waitForExit and waitForOutput poll every 20 ms until a deadline. The destructor kills the
 * process group, reaps the child unless waitForExit already did, and deletes the home.
 */
#include "TestProcess.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tavrel::testing {
namespace {

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace

TestProcess::TestProcess(std::filesystem::path executable, std::vector<std::string> arguments,
                         std::map<std::string, std::string> extraEnvironment)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tavrel-test-XXXXXX").string();
    m_home = mkdtemp(pattern.data());
    for (const char* folder : {"runtime", "config", "data", "cache", "state"})
        std::filesystem::create_directories(m_home / folder);
    // owner_all sets the runtime folder's mode to exactly 0700.
    std::filesystem::permissions(m_home / "runtime", std::filesystem::perms::owner_all);

    std::map<std::string, std::string> environment;
    // The inherited environment comes first, then the fixed XDG and settings values, then the
    // test's extras, so later entries win; a caller's own XDG_CONFIG_HOME, for example, is
    // replaced.
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        auto equals = text.find('=');
        environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    environment["XDG_RUNTIME_DIR"] = (m_home / "runtime").string();
    environment["XDG_CONFIG_HOME"] = (m_home / "config").string();
    environment["XDG_DATA_HOME"] = (m_home / "data").string();
    environment["XDG_CACHE_HOME"] = (m_home / "cache").string();
    environment["XDG_STATE_HOME"] = (m_home / "state").string();
    environment["GSETTINGS_BACKEND"] = "memory";
    for (auto& [name, value] : extraEnvironment)
        environment[name] = value;

    // The strings must live until the spawn, because envp points into them; the map hands them
    // over sorted by name.
    std::vector<std::string> environmentTexts;
    for (auto& [name, value] : environment)
        environmentTexts.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& text : environmentTexts)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    std::string program = executable.string();
    // argv[0] is the executable path, as the program would see it run directly.
    std::vector<char*> argv{program.data()};
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These opens run in the child before the program starts, setting descriptors 0, 1 and 2.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (m_home / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, (m_home / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Process group 0 makes the child lead a new group whose id is its pid, which is what
    // kill(-m_pid) in the destructor reaches.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    if (posix_spawn(&m_pid, program.c_str(), &actions, &attributes, argv.data(), envp.data()) != 0)
        m_pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
}

TestProcess::~TestProcess()
{
    if (m_pid > 0) {
        // The program's web processes share its process group.
        kill(-m_pid, SIGKILL);
        // A child already reaped by waitForExit must not be waited for again.
        if (!m_status)
            waitpid(m_pid, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_home, ignored);
}

std::optional<int> TestProcess::waitForExit(std::chrono::milliseconds timeout)
{
    // Once collected, the status is returned on every later call without waiting.
    if (m_status || m_pid <= 0)
        return m_status;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        int status = 0;
        // WNOHANG makes waitpid return 0 while the child runs, so the loop can poll.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // A death by SIGKILL (9), for example, is stored as 137.
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return m_status;
        }
        // The check follows one poll, so a zero timeout still looks once.
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool TestProcess::waitForOutput(const std::string& text, std::chrono::milliseconds timeout) const
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // The whole file is read again on each round.
    while (standardOutput().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string TestProcess::standardOutput() const
{
    return readFile(m_home / "stdout");
}

std::string TestProcess::standardError() const
{
    return readFile(m_home / "stderr");
}

std::filesystem::path screenshotFolder()
{
    // The folder comes from a build-time definition; create_directories does not fail when it
    // already exists.
    std::filesystem::path folder = TAVREL_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    return folder;
}

} // namespace tavrel::testing
