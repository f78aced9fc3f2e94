#include "StartupMeasurement.h"

#include "../tests/support/ProcessTree.h"
#include "../tests/support/TestProcess.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <thread>

namespace tavrel::bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A point well inside every contender's window (each is 1280 × 800 at the screen's top left), below any menu.
constexpr int screenX = 300;
constexpr int screenY = 600;

std::string appPage()
{
    // "#" plus six hex digits plus the terminating NUL fill the eight bytes exactly, since each
    // component is a uint8_t; {47, 111, 222} gives "#2f6fde".
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%02x%02x%02x", StandInApp::colour[0], StandInApp::colour[1],
                  StandInApp::colour[2]);
    return std::string("<!doctype html><html><head><meta charset=\"utf-8\"><title>Tavrel</title></head>"
                       "<body style=\"margin:0;height:100vh;background:")
        + colour + "\"></body></html>";
}

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

std::optional<double> millisecondsSince(Clock::time_point from, std::optional<Clock::time_point> to)
{
    if (!to)
        return std::nullopt;
    return millisecondsBetween(from, *to);
}

long pssKiB(pid_t pid)
{
    // Returns 0 when the file cannot be opened, as for a process that has already exited, so such
    // a process adds nothing to a tree's total.
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long value = 0;
    // Reads whitespace-separated tokens until "Pss:" and takes the number after it, which the
    // kernel reports in kB.
    while (rollup >> key) {
        if (key == "Pss:" && rollup >> value)
            return value;
    }
    return 0;
}

bool appIsOnScreen(tavrel::testing::X11Session& x11)
{
    // Reads the root window, so whatever window is on top at that point is what counts; all three
    // components must match exactly.
    auto pixel = x11.pixel(x11.rootWindow(), screenX, screenY);
    return pixel[0] == StandInApp::colour[0] && pixel[1] == StandInApp::colour[1]
        && pixel[2] == StandInApp::colour[2];
}

std::optional<double> median(std::vector<double> values)
{
    if (values.empty())
        return std::nullopt;
    std::sort(values.begin(), values.end());
    std::size_t middle = values.size() / 2;
    // An odd count takes the middle value; an even count averages the two middle ones, so {10, 20,
    // 30, 40} gives (20 + 30) / 2 = 25.
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The member pointer picks which moment to gather; runs where that moment never came are dropped,
// so each median covers only the runs that reached it.
std::vector<double> collect(const std::vector<StartupSample>& samples, std::optional<double> StartupSample::*field)
{
    std::vector<double> values;
    for (auto& sample : samples) {
        if (sample.*field)
            values.push_back(*(sample.*field));
    }
    return values;
}

std::vector<double> collectMemory(const std::vector<StartupSample>& samples)
{
    std::vector<double> values;
    for (auto& sample : samples) {
        // A peak of 0 means no sample was taken and is left out; KiB become MiB.
        if (sample.peakTreePssKiB > 0)
            values.push_back(sample.peakTreePssKiB / 1024.0);
    }
    return values;
}

std::string cell(std::optional<double> value, const char* unit)
{
    if (!value)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.0f %s", *value, unit);
    return text;
}

std::string ratioCell(std::optional<double> numerator, std::optional<double> denominator)
{
    // Any missing side, or a denominator of zero or less, gives "-" instead of dividing.
    if (!numerator || !denominator || *denominator <= 0)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f×", *numerator / *denominator);
    return text;
}

} // namespace

StandInApp::StandInApp(std::uint16_t port)
    : m_server(std::nullopt, port)
{
    // The page is built once and kept in the handler. The two moments are read and written under
    // m_mutex, shared with firstProbe, firstLoad and reset.
    m_server.setHandler([this, page = appPage()](const tavrel::testing::TestHttpServer::Request& request) {
        auto now = Clock::now();
        // Any target beginning with /app is served. HEAD counts as the probe and any other method
        // as the load, and only the first arrival since the last reset is kept.
        if (request.target.starts_with("/app")) {
            std::lock_guard lock(m_mutex);
            auto& moment = request.method == "HEAD" ? m_firstProbe : m_firstLoad;
            if (!moment)
                moment = now;
            return tavrel::testing::TestHttpServer::Reply{200, page, {{"Content-Type", "text/html"}}};
        }
        return tavrel::testing::TestHttpServer::Reply{404, "", {}};
    });
}

void StandInApp::reset()
{
    std::lock_guard lock(m_mutex);
    m_firstProbe.reset();
    m_firstLoad.reset();
}

std::optional<StandInApp::Clock::time_point> StandInApp::firstProbe() const
{
    std::lock_guard lock(m_mutex);
    return m_firstProbe;
}

std::optional<StandInApp::Clock::time_point> StandInApp::firstLoad() const
{
    std::lock_guard lock(m_mutex);
    return m_firstLoad;
}

long processTreePssKiB(pid_t root)
{
    long total = 0;
    for (pid_t pid : tavrel::testing::processTree(root))
        total += pssKiB(pid);
    return total;
}

namespace {

// Waits until nothing of the previous start is left: no process in its group, and no app colour on screen.
void waitUntilSettled(pid_t group, tavrel::testing::X11Session& x11)
{
    auto deadline = Clock::now() + 10s;
    // Signal 0 sent to the negative group id only tests whether any process in the group still
    // exists. The wait gives up after 10 s either way.
    while (Clock::now() < deadline && (kill(-group, 0) == 0 || appIsOnScreen(x11)))
        std::this_thread::sleep_for(20ms);
}

StartupSample startAndWatch(const Contender& contender, StandInApp& app, tavrel::testing::X11Session& x11)
{
    app.reset();
    StartupSample sample;
    auto start = Clock::now();
    tavrel::testing::TestProcess process(contender.executable, contender.arguments);
    sample.processGroup = process.pid();

    // Memory is sampled on a thread of its own, every 100 ms, so the screen is watched without pause.
    std::atomic<bool> sampling = true;
    std::atomic<long> peak = 0;
    std::thread sampler([&] {
        while (sampling) {
            // Only this thread writes peak, so the load-then-store keeps the running maximum.
            peak = std::max(peak.load(), processTreePssKiB(process.pid()));
            std::this_thread::sleep_for(100ms);
        }
    });

    auto deadline = start + 30s;
    // Gives up after 30 s, leaving toScreen empty.
    while (Clock::now() < deadline && !appIsOnScreen(x11))
        std::this_thread::sleep_for(2ms);
    // Checked again so that a timeout records nothing; the time is taken after this check, so it
    // is at most about one 2 ms poll late.
    if (appIsOnScreen(x11))
        sample.toScreen = millisecondsBetween(start, Clock::now());
    // Keeps memory sampling going 2 s past the moment the app appeared, or past the timeout.
    std::this_thread::sleep_for(2s);
    sampling = false;
    sampler.join();

    sample.toProbe = millisecondsSince(start, app.firstProbe());
    sample.toLoad = millisecondsSince(start, app.firstLoad());
    sample.peakTreePssKiB = peak;
    return sample;
}

} // namespace

StartupSample measureStartup(const Contender& contender, StandInApp& app, tavrel::testing::X11Session& x11)
{
    StartupSample sample = startAndWatch(contender, app, x11);
    waitUntilSettled(sample.processGroup, x11);
    return sample;
}

std::string describe(const StartupSample& sample)
{
    // Memory is not optional here, so a start with no samples shows "0 MiB" rather than "-".
    return "HEAD " + cell(sample.toProbe, "ms") + ", GET " + cell(sample.toLoad, "ms") + ", on screen "
        + cell(sample.toScreen, "ms") + ", peak PSS " + cell(sample.peakTreePssKiB / 1024.0, "MiB");
}

void printReport(const std::vector<Contender>& contenders, const std::vector<std::vector<StartupSample>>& samples,
                 int runs)
{
    struct Medians {
        std::optional<double> probe, load, screen, memory;
    };
    std::vector<Medians> medians;
    for (auto& runsOfOne : samples) {
        medians.push_back({median(collect(runsOfOne, &StartupSample::toProbe)),
                           median(collect(runsOfOne, &StartupSample::toLoad)),
                           median(collect(runsOfOne, &StartupSample::toScreen)), median(collectMemory(runsOfOne))});
    }
    std::printf("Start-up, %d alternating runs each, medians\n\n", runs);
    // A run whose app never reached the screen is left out of the medians, so each row says how many did.
    std::printf("| | exec → HEAD probe | exec → app GET | exec → app on screen | peak PSS of the process tree "
                "| runs on screen |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (std::size_t index = 0; index < contenders.size(); ++index) {
        auto& row = medians[index];
        std::printf("| %s | %s | %s | %s | %s | %zu of %zu |\n", contenders[index].name.c_str(),
                    cell(row.probe, "ms").c_str(), cell(row.load, "ms").c_str(), cell(row.screen, "ms").c_str(),
                    cell(row.memory, "MiB").c_str(), collect(samples[index], &StartupSample::toScreen).size(),
                    samples[index].size());
    }
    // The program is the first contender when it runs at all; the ratios compare it with each of the others.
    if (contenders.empty() || contenders.front().name != "tavrel-desktop")
        return;
    // Row 0 is the program, guaranteed by the name check above; each other contender's medians are
    // the denominators.
    for (std::size_t index = 1; index < contenders.size(); ++index) {
        auto& program = medians.front();
        auto& other = medians[index];
        std::printf("| program / %s | %s | %s | %s | %s | |\n", contenders[index].name.c_str(),
                    ratioCell(program.probe, other.probe).c_str(), ratioCell(program.load, other.load).c_str(),
                    ratioCell(program.screen, other.screen).c_str(),
                    ratioCell(program.memory, other.memory).c_str());
    }
}

} // namespace tavrel::bench
