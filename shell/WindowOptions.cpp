/*
 * Holds two string helpers used by the window shell. One decides, by the lower-cased scheme alone,
 * whether the web view shows an address itself. The other turns a file extension into a
 * case-insensitive glob pattern for file panels.
 */
#include "shell/WindowOptions.h"

#include "shell/AppUrl.h"
#include "shell/ShellBackend.h"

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

std::string extensionPattern(std::string_view extension)
{
    std::string pattern = "*.";
    for (unsigned char c : extension) {
        // Each letter becomes a bracket of both cases, so "pdf" turns into "*.[pP][dD][fF]".
        if (std::isalpha(c)) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(c));
            pattern += static_cast<char>(std::toupper(c));
            pattern += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
            // Inside brackets every one of these stands for itself.
            pattern += '[';
            pattern += static_cast<char>(c);
            pattern += ']';
        } else {
            // Digits and other characters are copied as they are, so "c++" turns into "*.c++".
            pattern += static_cast<char>(c);
        }
    }
    return pattern;
}

} // namespace tavrel
