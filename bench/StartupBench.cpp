// How fast the hosted app reaches the screen, side by side with the alternatives: the program, a bare GTK 4 +
// WebKitGTK program doing the same boot work with the toolkits' defaults (what the boot work costs before any
// choice of ours), and a browser's app window on the same boot page. Each is started in turn, round after round, against one loopback stand-in for
// the hosted app, which notes when the boot page's probe (HEAD) and the app's own load (GET) arrive. The app's
// page is one flat colour, so the moment it is on screen is read off the screen itself. Memory is the peak PSS
// of the whole process tree (web, network and helper processes included), sampled until 2 s after that.
//
//   tavrel-bench-startup [--runs N] [--only program,floor,browser] [--browser PATH] [--program PATH]
//                        [--floor PATH]
//
// --program and --floor measure another build of either (one with a change being tried, say); the program
// must be built with the benchmark's boot page, as tavrel-desktop-bench is.
//
// Needs a display without a compositing window manager, on which windows open at the top left: the private X
// server that bench/run-startup starts.

#include "StartupMeasurement.h"

#include "../tests/support/TestHttpServer.h"
#include "../tests/support/X11Session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace tavrel::bench;

namespace {

struct Options {
    int runs = 7;
    std::string only = "program,floor,browser";
    std::string browser = "/usr/bin/chromium";
    std::string program = TAVREL_BENCH_PROGRAM;
    std::string floor = TAVREL_BENCH_FLOOR;
};

// Nothing when an option is unknown or lacks its value.
std::optional<Options> parseOptions(int argc, char** argv)
{
    Options options;
    if (argc % 2 == 0)
        return std::nullopt;
    for (int index = 1; index + 1 < argc; index += 2) {
        if (!std::strcmp(argv[index], "--runs"))
            options.runs = std::max(1, std::atoi(argv[index + 1]));
        else if (!std::strcmp(argv[index], "--only"))
            options.only = argv[index + 1];
        else if (!std::strcmp(argv[index], "--browser"))
            options.browser = argv[index + 1];
        else if (!std::strcmp(argv[index], "--program"))
            options.program = argv[index + 1];
        else if (!std::strcmp(argv[index], "--floor"))
            options.floor = argv[index + 1];
        else
            return std::nullopt;
    }
    return options;
}

std::vector<Contender> contendersFor(const Options& options)
{
    std::string bootPage = std::string("file://") + TAVREL_BENCH_FRONTEND_DIR + "/index.html";
    std::vector<Contender> contenders;
    if (options.only.find("program") != std::string::npos)
        contenders.push_back({"tavrel-desktop", options.program, {}});
    if (options.only.find("floor") != std::string::npos)
        contenders.push_back({"bare GTK 4 + WebKitGTK, defaults", options.floor, {TAVREL_BENCH_FRONTEND_DIR}});
    if (options.only.find("browser") != std::string::npos) {
        if (std::filesystem::exists(options.browser)) {
            std::vector<std::string> arguments{"--app=" + bootPage, "--window-position=0,0",
                                               "--window-size=1280,800", "--no-first-run",
                                               "--no-default-browser-check", "--disable-background-networking",
                                               "--password-store=basic"};
            // The browser's sandbox refuses to run as root without its setuid helper.
            if (geteuid() == 0)
                arguments.push_back("--no-sandbox");
            contenders.push_back({"Chromium --app", options.browser, arguments});
        } else {
            std::fprintf(stderr, "no browser at %s: leaving it out (bench/run-startup installs it)\n",
                         options.browser.c_str());
        }
    }
    return contenders;
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<Options> parsed = parseOptions(argc, argv);
    if (!parsed) {
        std::fprintf(stderr, "usage: tavrel-bench-startup [--runs N] [--only program,floor,browser] [--browser PATH] "
                             "[--program PATH] [--floor PATH]\n");
        return 2;
    }
    const Options& options = *parsed;
    tavrel::testing::X11Session x11;
    if (!x11.connected()) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    StandInApp app(TAVREL_BENCH_APP_PORT);
    std::vector<Contender> contenders = contendersFor(options);
    if (contenders.empty())
        return 1;
    // One start of each that is not counted, so that none pays alone for files not yet in the page cache (a
    // program just built, a browser never started).
    for (const Contender& contender : contenders)
        std::fprintf(stderr, "warming up, %s: %s\n", contender.name.c_str(),
                     describe(measureStartup(contender, app, x11)).c_str());
    std::vector<std::vector<StartupSample>> samples(contenders.size());
    for (int round = 0; round < options.runs; ++round) {
        // Each round starts with another contender, so none always runs first after a pause.
        for (std::size_t turn = 0; turn < contenders.size(); ++turn) {
            std::size_t index = (round + turn) % contenders.size();
            StartupSample sample = measureStartup(contenders[index], app, x11);
            std::fprintf(stderr, "round %d, %s: %s\n", round + 1, contenders[index].name.c_str(),
                         describe(sample).c_str());
            samples[index].push_back(sample);
        }
    }
    printReport(contenders, samples, options.runs);
}
