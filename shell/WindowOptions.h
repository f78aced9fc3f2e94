#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tavrel {

struct LogicalSize {
    int width = 0;
    int height = 0;
};

struct RgbColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

// Told on the main thread whenever page content requests a new window, with the address it asked for. The
// shell never opens a second window: every such request is refused once the handler has seen it.
using NewWindowHandler = std::function<void(std::string_view url)>;

// Told on the main thread when a page in the window tries to navigate to an address that the web view does
// not show itself (see showsInWebView), such as a mail or telephone address. The navigation is refused, so
// the page stays as it was; the handler may hand the address to another program.
using OutsideNavigationHandler = std::function<void(std::string_view url)>;

// Whether the web view shows the address itself: web pages, the program's own pages, and the engine's own
// documents that frames are made of (about:, data:, blob:). Anything else would replace the page with an
// error; a local file is never shown.
bool showsInWebView(std::string_view url);

struct WindowOptions {
    std::string label;
    // A page of the program's own, served from the asset store ("index.html").
    std::string page;
    std::string title;
    LogicalSize innerSize;
    LogicalSize minimumInnerSize;
    // Painted from the first frame, before the page has drawn anything.
    RgbColor backgroundColor;
    NewWindowHandler newWindowHandler;
    OutsideNavigationHandler outsideNavigationHandler;
};

} // namespace tavrel
