/*
 * Drives the X server named by DISPLAY for tests: it finds a process's windows and reads their
 * titles, sizes, size hints and pixels, and asks for resizes and closes through Xlib. Clicks, key
 * presses and screenshots run xdotool or ImageMagick's import through system(). One display
 * connection, opened with retries in the constructor, serves every method, and the error handler
 * installed there ignores X errors for the whole program, so each method judges success by what
 * its calls return.
 */
#include "X11Session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <thread>

namespace tavrel::testing {
namespace {

// X errors (a window that vanished between two requests) must not end the test program.
int ignoreErrors(Display*, XErrorEvent*)
{
    // Returning 0 drops the error; the failed request leaves its outputs unset, which callers
    // check.
    return 0;
}

} // namespace

X11Session::X11Session()
{
    // A busy server (right after a program with many connections was killed) may turn a new client away for
    // a moment, so the connection is tried a few times.
    for (int attempt = 0; attempt < 50 && !m_display; ++attempt) {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The handler is process-wide and is installed even when no connection was made.
    XSetErrorHandler(ignoreErrors);
}

X11Session::~X11Session()
{
    if (m_display)
        XCloseDisplay(m_display);
}

std::vector<X11Session::WindowId> X11Session::visibleWindowsOf(pid_t pid)
{
    std::vector<WindowId> found;
    // Only direct children of the root are examined, so a window placed inside another one is not
    // found.
    Window root = DefaultRootWindow(m_display), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(m_display, root, &root, &parent, &children, &count))
        return found;
    // Windows without this property, which a client sets on its own windows, are skipped.
    Atom pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        // IsViewable requires the window and all its ancestors to be mapped.
        if (!XGetWindowAttributes(m_display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        Atom type;
        int format;
        unsigned long items, remaining;
        unsigned char* data = nullptr;
        // Xlib returns 32-bit properties as an array of long, hence the unsigned long read.
        if (XGetWindowProperty(m_display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                               &remaining, &data) == Success && data) {
            if (items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid)
                found.push_back(children[i]);
            XFree(data);
        }
    }
    if (children)
        XFree(children);
    return found;
}

std::vector<X11Session::WindowId> X11Session::waitForWindowsOf(pid_t pid, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        auto windows = visibleWindowsOf(pid);
        // At the deadline the empty list is returned; even a zero timeout looks once.
        if (!windows.empty() || std::chrono::steady_clock::now() > deadline)
            return windows;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string X11Session::title(WindowId window)
{
    Atom type;
    int format;
    unsigned long items, remaining;
    unsigned char* data = nullptr;
    std::string text;
    // The length is in 32-bit units, so at most 4096 bytes are read; for 8-bit data, items counts
    // bytes. A missing title gives an empty string.
    if (XGetWindowProperty(m_display, window, XInternAtom(m_display, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(m_display, "UTF8_STRING", False), &type, &format, &items, &remaining,
                           &data) == Success && data) {
        text.assign(reinterpret_cast<char*>(data), items);
        XFree(data);
    }
    return text;
}

WindowSize X11Session::size(WindowId window)
{
    XWindowAttributes attributes{};
    // On failure the attributes stay zeroed and the size is 0 by 0.
    XGetWindowAttributes(m_display, window, &attributes);
    return {attributes.width, attributes.height};
}

std::optional<WindowSize> X11Session::minimumSize(WindowId window)
{
    XSizeHints hints{};
    long supplied = 0;
    // Only a set PMinSize flag counts; other hints are ignored.
    if (!XGetWMNormalHints(m_display, window, &hints, &supplied) || !(hints.flags & PMinSize))
        return std::nullopt;
    return WindowSize{hints.min_width, hints.min_height};
}

void X11Session::resize(WindowId window, WindowSize size)
{
    XResizeWindow(m_display, window, size.width, size.height);
    // XSync waits until the server has handled the request; the program's own reaction may still
    // come later.
    XSync(m_display, False);
}

void X11Session::requestClose(WindowId window)
{
    XEvent event{};
    // The WM_DELETE_WINDOW message a window manager would send; the program decides whether to
    // close. With no event mask it goes to the client that created the window.
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_display, window, False, NoEventMask, &event);
    XSync(m_display, False);
}

void X11Session::click(WindowId window, int x, int y)
{
    // Moves the pointer to x, y inside the window and clicks button 1; the tool's exit status is
    // not checked.
    std::string command = "xdotool mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " "
        + std::to_string(y) + " click 1";
    std::system(command.c_str());
}

void X11Session::pressKey(WindowId window, const std::string& key)
{
    // Without a window manager nothing moves the focus, so the window is given it first; the key then goes
    // through the X server's input like a typed one (XTEST), not as an event sent to the window.
    std::string command = "xdotool windowfocus --sync " + std::to_string(window) + " key " + key;
    std::system(command.c_str());
}

std::optional<X11Session::WindowId> X11Session::transientFor(WindowId window)
{
    Window parent = 0;
    if (!XGetTransientForHint(m_display, window, &parent) || parent == 0)
        return std::nullopt;
    return parent;
}

std::array<std::uint8_t, 3> X11Session::pixel(WindowId window, int x, int y)
{
    // A one-pixel image at x, y; when it cannot be read the result is black.
    XImage* image = XGetImage(m_display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return {0, 0, 0};
    unsigned long value = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // Read as 8 bits each of red, green and blue from high to low, so 0x336699 gives {0x33, 0x66,
    // 0x99}.
    return {static_cast<std::uint8_t>((value >> 16) & 0xff), static_cast<std::uint8_t>((value >> 8) & 0xff),
            static_cast<std::uint8_t>(value & 0xff)};
}

X11Session::WindowId X11Session::rootWindow()
{
    // The default screen's root, usable for a whole-screen screenshot.
    return DefaultRootWindow(m_display);
}

bool X11Session::saveScreenshot(WindowId window, const std::filesystem::path& file)
{
    // The file's extension picks the image format; true only when import exits with 0.
    std::string command = "import -window " + std::to_string(window) + " '" + file.string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

} // namespace tavrel::testing
