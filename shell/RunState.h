#pragma once

#include <atomic>
#include <cstdint>

namespace tavrel {

// What the event loop ends with: read once, after the loop has returned.
class RunState {
public:
    // The code a restart request ends the loop with; a relaunching process still exits with status 0.
    static constexpr std::int32_t restartExitCode = 2147483647;

    bool restartOnExit() const { return m_restartOnExit.load(); }
    void setRestartOnExit() { m_restartOnExit.store(true); }

    std::int32_t exitCode() const { return m_exitCode.load(); }
    void setExitCode(std::int32_t code) { m_exitCode.store(code); }

private:
    std::atomic<bool> m_restartOnExit = false;
    std::atomic<std::int32_t> m_exitCode = 0;
};

} // namespace tavrel
