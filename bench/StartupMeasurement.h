#pragma once

#include "../tests/support/TestHttpServer.h"
#include "../tests/support/X11Session.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tavrel::bench {

struct Contender {
    std::string name;
    std::string executable;
    std::vector<std::string> arguments;
};

// The loopback stand-in for the hosted app: one page of one flat colour at /app, and the moments at which the
// first probe and the first load of it arrived since the last reset.
class StandInApp {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::uint8_t colour[3] = {47, 111, 222};

    explicit StandInApp(std::uint16_t port);
    void reset();
    std::optional<Clock::time_point> firstProbe() const;
    std::optional<Clock::time_point> firstLoad() const;

private:
    tavrel::testing::TestHttpServer m_server;
    mutable std::mutex m_mutex;
    std::optional<Clock::time_point> m_firstProbe;
    std::optional<Clock::time_point> m_firstLoad;
};

// One start, in milliseconds from exec; a moment that never came is empty.
struct StartupSample {
    std::optional<double> toProbe;
    std::optional<double> toLoad;
    std::optional<double> toScreen;
    long peakTreePssKiB = 0;
    pid_t processGroup = 0;
};

// The proportional set size of a process and all its descendants, in KiB.
long processTreePssKiB(pid_t root);

StartupSample measureStartup(const Contender& contender, StandInApp& app, tavrel::testing::X11Session& x11);
std::string describe(const StartupSample& sample);
void printReport(const std::vector<Contender>& contenders, const std::vector<std::vector<StartupSample>>& samples,
                 int runs);

} // namespace tavrel::bench
