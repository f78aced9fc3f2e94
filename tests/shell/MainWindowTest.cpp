// The program's window as a user (or a window manager) sees it, under a real X server.

#include "../support/TestProcess.h"
#include "../support/X11Session.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <thread>

namespace tavrel::testing {
namespace {

using namespace std::chrono_literals;

// Shared time limit for the window to appear and, in the menu and refused-window tests, for the
// host to end on its own.
constexpr auto windowTimeout = 60s;
// Time limit for the program to end after a close request; the exit status it returns is compared
// against 0.
constexpr auto exitTimeout = 15s;

// Each test gets its own X11Session. SetUp fails the test before any program starts when no
// display can be reached.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x11.connected()) << "window tests need an X display; run them with tools/test";
    }

    // Waits for the program's one window and returns it.
    X11Session::WindowId theWindowOf(TestProcess& program)
    {
        // The window search is bounded by windowTimeout.
        auto windows = x11.waitForWindowsOf(program.pid(), windowTimeout);
        // Zero or several windows fail this expectation and print the program's standard error,
        // but the test goes on.
        EXPECT_EQ(windows.size(), 1u) << program.standardError();
        // With no window, 0 is returned, and the callers stop there with ASSERT_NE. With several
        // windows, the first one is used.
        return windows.empty() ? 0 : windows.front();
    }

    X11Session x11;
};

// A colour counts as dark only when all three channels are below 0x30. For example, (0x20, 0x20,
// 0x2f) is dark and (0x30, 0, 0) is not.
bool isDark(std::array<std::uint8_t, 3> colour)
{
    return colour[0] < 0x30 && colour[1] < 0x30 && colour[2] < 0x30;
}

TEST_F(MainWindow, OpensOneDarkWindowOfTheRightSizeAndClosesWithStatusZero)
{
    TestProcess program(TAVREL_DESKTOP_EXECUTABLE);
    X11Session::WindowId window = theWindowOf(program);
    ASSERT_NE(window, 0u);

    // From its first frame the window is dark: nothing light flashes up before the page draws.
    for (auto end = std::chrono::steady_clock::now() + 2s; std::chrono::steady_clock::now() < end;) {
        // The same pixel is read about every 50 ms for two seconds, and a single light reading
        // ends the test.
        auto colour = x11.pixel(window, 100, 700);
        ASSERT_TRUE(isDark(colour)) << "light pixel " << int(colour[0]) << "," << int(colour[1]) << ","
                                    << int(colour[2]);
        std::this_thread::sleep_for(50ms);
    }

    EXPECT_EQ(x11.title(window), "Tavrel");
    // The window must open at 1280 by 800 and report a minimum size of 960 by 600.
    EXPECT_EQ(x11.size(window), (WindowSize{1280, 800}));
    EXPECT_EQ(x11.minimumSize(window), (WindowSize{960, 600}));
    EXPECT_TRUE(x11.saveScreenshot(window, screenshotFolder() / "main-window.png"));

    // Made smaller from outside, the window grows back to its minimum.
    x11.resize(window, {500, 400});
    // The size is read repeatedly for up to ten seconds because the window manager and the program
    // settle it asynchronously. After a timeout, size holds the last reading, so the checks below
    // still show it.
    WindowSize size;
    for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
        size = x11.size(window);
        if (size.width >= 960 && size.height >= 600)
            break;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_GE(size.width, 960);
    EXPECT_GE(size.height, 600);

    // The window is asked to close the way a window manager would ask, and a clean close must give
    // status 0.
    x11.requestClose(window);
    EXPECT_EQ(program.waitForExit(exitTimeout), 0) << program.standardError();
}

TEST_F(MainWindow, ClosingEndsWithStatusZeroWhileTheStartupTaskIsBusy)
{
    // In this mode the host prints one line and then blocks its startup task forever. The close
    // must therefore end the program while that task is still running.
    TestProcess program(TAVREL_SHELL_TEST_HOST, {"busy-startup"});
    X11Session::WindowId window = theWindowOf(program);
    ASSERT_NE(window, 0u);
    // Waiting for the line makes sure the close request arrives only after the task has begun.
    ASSERT_TRUE(program.waitForOutput("startup task running", windowTimeout));

    x11.requestClose(window);
    EXPECT_EQ(program.waitForExit(exitTimeout), 0) << program.standardError();
}

TEST_F(MainWindow, ShowsTheStandardMenusAndQuitEndsWithStatusZero)
{
    TestProcess program(TAVREL_SHELL_TEST_HOST, {"describe-menu"});
    // describe-menu prints and then quits by itself, so its exit status is checked before the
    // output is read.
    ASSERT_EQ(program.waitForExit(windowTimeout), 0) << program.standardError();

    std::string output = program.standardOutput();
    auto start = output.find("menu bar: ");
    ASSERT_NE(start, std::string::npos) << output;
    // The JSON is the rest of the "menu bar: " line. That prefix is 10 characters long, and the
    // length taken stops just before the newline.
    auto described = nlohmann::json::parse(output.substr(start + 10, output.find('\n', start) - start - 10));
    EXPECT_TRUE(described["shown"].get<bool>());

    // Each menu as "label [accelerator]" lines, with "-" for a separator.
    std::vector<std::pair<std::string, std::vector<std::string>>> menus;
    for (const auto& menu : described["menus"]) {
        std::vector<std::string> items;
        for (const auto& item : menu["items"]) {
            // A string item is the "-" separator that the host puts between sections. Every other
            // item is an object with a label, accelerators and an enabled flag.
            if (item.is_string()) {
                items.push_back(item);
                continue;
            }
            // Every real menu item must be enabled.
            EXPECT_TRUE(item["enabled"].get<bool>()) << item["label"];
            std::string line = item["label"];
            for (const auto& accelerator : item["accelerators"])
                line += " [" + accelerator.get<std::string>() + "]";
            items.push_back(line);
        }
        menus.emplace_back(menu["title"], items);
    }
    using Menus = decltype(menus);
    // Labels, order, separators and accelerator strings must match exactly. Help must be present
    // but empty.
    EXPECT_EQ(menus, (Menus{
                         {"Tavrel", {"About Tavrel", "-", "Hide Tavrel", "-", "Quit Tavrel [<Control>q]"}},
                         {"File", {"Close Window [<Control>w]"}},
                         {"Edit",
                          {"Undo [<Control>z]", "Redo [<Shift><Control>z]", "-", "Cut [<Control>x]", "Copy [<Control>c]",
                           "Paste [<Control>v]", "Select All [<Control>a]"}},
                         {"View", {"Toggle Full Screen [F11]"}},
                         {"Window", {"Minimize [<Control>m]", "Zoom", "-", "Close Window [<Control>w]"}},
                         {"Help", {}},
                     }));
}

TEST(StartFailure, NoDisplayEndsWith101AndSaysWhy)
{
    // Both display variables are set empty, so the program finds neither an X nor a Wayland
    // display. This test has no fixture and needs no X server.
    TestProcess program(TAVREL_DESKTOP_EXECUTABLE, {}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    EXPECT_EQ(program.waitForExit(30s), 101);
    EXPECT_NE(program.standardError().find("error while running the Tavrel app: cannot open a display for the window\n"),
              std::string::npos)
        << program.standardError();
}

TEST_F(MainWindow, StartEndsWith101WhenTheWindowCannotBeMade)
{
    TestProcess program(TAVREL_SHELL_TEST_HOST, {"window-refused"});
    // Window creation fails, so the start must end with 101 and name the setup hook's error.
    EXPECT_EQ(program.waitForExit(windowTimeout), 101);
    EXPECT_NE(program.standardError().find(
                  "Failed to setup app: error encountered during setup hook: the window system refused the window\n"),
              std::string::npos)
        << program.standardError();
    // The update check starts only after the window exists.
    EXPECT_EQ(program.standardOutput().find("startup task started"), std::string::npos);
    // No window of the program may be left visible.
    EXPECT_TRUE(x11.visibleWindowsOf(program.pid()).empty());
}

} // namespace
} // namespace tavrel::testing
