#include "shell/WindowOptions.h"

#include "shell/AppUrl.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace tavrel {

bool showsInWebView(std::string_view url)
{
    auto colon = url.find(':');
    if (colon == std::string_view::npos)
        return true; // a relative address stays within the page's own scheme
    std::string scheme(url.substr(0, colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    static constexpr std::array<std::string_view, 6> shown = {"http", "https", appScheme, "about", "data", "blob"};
    return std::find(shown.begin(), shown.end(), scheme) != shown.end();
}

} // namespace tavrel
