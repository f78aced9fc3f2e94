// The boot page in the real web view, handing over to a local server that stands in for the hosted app.

#include "../support/TestHttpServer.h"
#include "../support/TestProcess.h"
#include "../support/X11Session.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <thread>

namespace tavrel::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// start() appends this to the origin to form appUrl, and the first test expects the HEAD and the
// GET to ask for exactly this target, query included.
constexpr std::string_view appPath = "/app?shell=desktop&native=1";

class BootPage : public ::testing::Test {
protected:
    // Every test here opens a real window and reads or clicks it through X11, so without a display
    // the test stops before any program is started.
    void SetUp() override { ASSERT_TRUE(x11.connected()) << "window tests need an X display; run them with tools/test"; }

    // Starts the program with its boot page pointing at the given origin.
    void start(const std::string& origin)
    {
        appUrl = origin + std::string(appPath);
        program = std::make_unique<TestProcess>(TAVREL_SHELL_TEST_HOST, std::vector<std::string>{"boot-page", appUrl});
        // Waits up to 60 s for windows owned by the new process; exactly one is expected, and its
        // id is kept for screenshots and clicks.
        auto windows = x11.waitForWindowsOf(program->pid(), 60s);
        ASSERT_EQ(windows.size(), 1u) << program->standardError();
        window = windows.front();
    }

    // The newest state the program printed.
    nlohmann::json pageState() const
    {
        std::string output = program->standardOutput();
        // rfind picks the last "page: " line, so the newest printed state wins over older ones.
        auto start = output.rfind("page: ");
        if (start == std::string::npos)
            return nullptr;
        auto end = output.find('\n', start);
        // A line still being written has no newline yet, so it counts as no state rather than
        // being parsed half-way.
        if (end == std::string::npos)
            return nullptr;
        // Skips the six characters of "page: "; with exceptions off, malformed text gives a
        // discarded value instead of throwing.
        return nlohmann::json::parse(output.substr(start + 6, end - start - 6), nullptr, false);
    }

    // Polls every 50 ms and returns the first state the predicate accepts; on timeout it records a
    // non-fatal failure with the last state and stderr, and still returns that state to the
    // caller.
    nlohmann::json waitForState(const std::function<bool(const nlohmann::json&)>& wanted, std::chrono::seconds timeout)
    {
        auto deadline = Clock::now() + timeout;
        nlohmann::json state;
        while (Clock::now() < deadline) {
            state = pageState();
            // Missing and unparsable states are never passed to the predicate.
            if (!state.is_null() && !state.is_discarded() && wanted(state))
                return state;
            std::this_thread::sleep_for(50ms);
        }
        ADD_FAILURE() << "the page never reached the state; last: " << state.dump() << "\n" << program->standardError();
        return state;
    }

    static bool opening(const nlohmann::json& state)
    {
        const auto& boot = state["boot"];
        // "Opening" means the line is shown and the offline panel is hidden with display none;
        // offline() below checks the reverse, with the panel shown as a grid.
        return boot.is_object() && boot["line"] == true && boot["off"] == false && boot["offDisplay"] == "none";
    }
    static bool offline(const nlohmann::json& state)
    {
        const auto& boot = state["boot"];
        return boot.is_object() && boot["line"] == false && boot["off"] == true && boot["offDisplay"] == "grid";
    }
    bool showsTheApp(const nlohmann::json& state) const { return state["uri"] == appUrl; }

    void pressTryAgain(const nlohmann::json& state)
    {
        const auto& origin = state["viewOrigin"];
        const auto& retry = state["boot"]["retry"];
        // The click point is the page view's origin plus the button's position from the printed
        // state, cut to whole pixels; for example origin [0, 40] and retry [120, 300] give a click
        // at (120, 340).
        x11.click(window, static_cast<int>(origin[0].get<double>() + retry[0].get<double>()),
                  static_cast<int>(origin[1].get<double>() + retry[1].get<double>()));
    }

    X11Session x11;
    std::unique_ptr<TestProcess> program;
    X11Session::WindowId window = 0;
    std::string appUrl;
};

TEST_F(BootPage, AnsweringAppGetsOneHeadAndReplacesTheBootPage)
{
    TestHttpServer app;
    app.answerWith(200, "<!doctype html><title>Hosted Tavrel</title><body style='background:#0B0C0F'>app</body>");
    start(app.origin());

    auto state = waitForState([&](const auto& s) { return showsTheApp(s); }, 30s);
    // The page was replaced, not pushed: there is no way back to the boot page.
    EXPECT_FALSE(state["canGoBack"].get<bool>());

    // The boot page first probes with HEAD and then loads the app with GET, both for the same
    // target.
    ASSERT_TRUE(app.waitForRequests(2, 10s));
    auto requests = app.requests();
    EXPECT_EQ(requests[0].method, "HEAD");
    EXPECT_EQ(requests[0].target, appPath);
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].target, appPath);
    // Only one probe is sent even though the app answered.
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.method == "HEAD"; }), 1);
}

TEST_F(BootPage, ErrorStatusStillHandsOver)
{
    TestHttpServer app;
    // Any answer, even a 503 error, counts as the app being there, so the boot page still hands
    // over.
    app.answerWith(503, "down for maintenance");
    start(app.origin());
    waitForState([&](const auto& s) { return showsTheApp(s); }, 30s);
}

TEST_F(BootPage, RefusedConnectionShowsTheOfflinePanelAtOnce)
{
    start("http://127.0.0.1:" + std::to_string(TestHttpServer::refusingPort()));
    // Well before the 6 s limit.
    waitForState(offline, 4s);
    // Gives the panel time to be painted before the screenshot.
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(x11.saveScreenshot(window, screenshotFolder() / "boot-offline.png"));
}

TEST_F(BootPage, SilentAppLeadsToThePanelAfterSixSecondsAndTryAgainStartsOver)
{
    TestHttpServer app;
    // Hold leaves each request open without an answer, so the boot page's own limit decides what
    // happens.
    app.setBehaviour(TestHttpServer::Behaviour::Hold);
    start(app.origin());
    ASSERT_TRUE(app.waitForRequests(1, 30s));
    // The six-second limit is measured from the moment the server saw the first request.
    auto asked = Clock::now();

    waitForState(opening, 10s);
    std::this_thread::sleep_for(1s); // the state is read from the page before it is painted
    EXPECT_TRUE(x11.saveScreenshot(window, screenshotFolder() / "boot-opening.png"));
    // Sleeps until 4 s after that request; if that moment has already passed, a negative duration
    // does not sleep at all.
    std::this_thread::sleep_for(4s - (Clock::now() - asked));
    EXPECT_TRUE(opening(pageState())) << "the panel came before the 6 s limit: " << pageState().dump();

    auto state = waitForState(offline, 15s);
    ASSERT_TRUE(offline(state));

    // "Try again" asks once more and shows "Opening Tavrel" until that attempt ends.
    pressTryAgain(state);
    // A second request shows that the button started a new attempt.
    ASSERT_TRUE(app.waitForRequests(2, 10s));
    waitForState(opening, 5s);
    app.setBehaviour(TestHttpServer::Behaviour::Answer);
    // Switching to Answer and releasing the held request lets the new attempt end in the handover.
    app.release();
    waitForState([&](const auto& s) { return showsTheApp(s); }, 30s);
}

} // namespace
} // namespace tavrel::testing
