#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

struct _XDisplay;

namespace tavrel::testing {

struct WindowSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

// Looks at and drives the top-level windows of a program from outside, as a window manager would.
class X11Session {
public:
    using WindowId = unsigned long;

    X11Session();
    ~X11Session();
    X11Session(const X11Session&) = delete;
    X11Session& operator=(const X11Session&) = delete;

    bool connected() const { return m_display != nullptr; }

    // The visible top-level windows that the process owns.
    std::vector<WindowId> visibleWindowsOf(pid_t pid);
    // Waits until the process shows at least one window, and returns them all.
    std::vector<WindowId> waitForWindowsOf(pid_t pid, std::chrono::milliseconds timeout);

    std::string title(WindowId window);
    WindowSize size(WindowId window);
    std::optional<WindowSize> minimumSize(WindowId window);
    void resize(WindowId window, WindowSize size);
    // What a window manager's close button sends.
    void requestClose(WindowId window);
    // A real pointer click at a point of the window, as a user makes it.
    void click(WindowId window, int x, int y);
    // Gives the window the keyboard focus and presses a key ("Return", "Escape") as a user does.
    void pressKey(WindowId window, const std::string& key);
    // The window that the given one is a dialog of (WM_TRANSIENT_FOR), if any.
    std::optional<WindowId> transientFor(WindowId window);
    std::array<std::uint8_t, 3> pixel(WindowId window, int x, int y);
    // The whole screen, for reading what is on it wherever a window is.
    WindowId rootWindow();
    bool saveScreenshot(WindowId window, const std::filesystem::path& file);

private:
    ::_XDisplay* m_display = nullptr;
};

} // namespace tavrel::testing
