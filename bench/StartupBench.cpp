// How fast the program opens: time from launch until its window is on screen, and how much memory the main
// process holds once the boot page is up. Needs a display (tools/test and tools/run start one).
//
//   tavrel-bench-startup [runs]

#include "../tests/support/TestProcess.h"
#include "../tests/support/X11Session.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

long proportionalSetKiB(pid_t pid)
{
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long value = 0;
    while (rollup >> key) {
        if (key == "Pss:" && rollup >> value)
            return value;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace std::chrono;
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    tavrel::testing::X11Session x11;
    if (!x11.connected()) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    std::vector<double> toWindow;
    std::vector<long> memory;
    for (int run = 0; run < runs; ++run) {
        auto start = steady_clock::now();
        tavrel::testing::TestProcess program(TAVREL_DESKTOP_EXECUTABLE);
        if (x11.waitForWindowsOf(program.pid(), seconds(60)).empty()) {
            std::fprintf(stderr, "no window\n");
            return 1;
        }
        toWindow.push_back(duration<double, std::milli>(steady_clock::now() - start).count());
        std::this_thread::sleep_for(seconds(3));
        memory.push_back(proportionalSetKiB(program.pid()));
    }
    std::sort(toWindow.begin(), toWindow.end());
    std::sort(memory.begin(), memory.end());
    std::printf("runs: %d\nlaunch to window, median: %.0f ms (min %.0f, max %.0f)\n", runs, toWindow[runs / 2],
                toWindow.front(), toWindow.back());
    std::printf("main process PSS after 3 s, median: %ld KiB\n", memory[runs / 2]);
}
