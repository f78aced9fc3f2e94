#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tavrel::testing {

// A program started by a test in a desktop session of its own: fresh XDG folders (the runtime folder with
// mode 0700), in-memory settings, and the test's display. Its output goes to files the test can read. The
// process group is killed when the object goes, so no web process outlives the test.
class TestProcess {
public:
    explicit TestProcess(std::filesystem::path executable, std::vector<std::string> arguments = {},
                         std::map<std::string, std::string> extraEnvironment = {});
    ~TestProcess();
    TestProcess(const TestProcess&) = delete;
    TestProcess& operator=(const TestProcess&) = delete;

    pid_t pid() const { return m_pid; }

    // The exit status, or nothing when the process has not ended within the time (or died by a signal,
    // which is reported as 128 + the signal).
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);

    // Waits until standard output holds the text.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout) const;

    std::string standardOutput() const;
    std::string standardError() const;

private:
    std::filesystem::path m_home;
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// The folder a test writes screenshots to, created on first use.
std::filesystem::path screenshotFolder();

} // namespace tavrel::testing
